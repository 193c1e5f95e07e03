#!/usr/bin/env bash
# Breaks the code one line at a time and runs the tests on each break: a
# break that no test catches (a survivor) is a promise that nothing checks.
# Run by hand, after changing a promise or its tests; CI does not run it.
#
#   tools/mutants.sh            every mutation of the table below
#   tools/mutants.sh PATTERN    only those whose name matches PATTERN (an
#                               extended regular expression)
#   tools/mutants.sh --list     the table: each name, its file and change
#
# It works on a scratch clone of the committed checkout (HEAD: changes not
# yet committed are not tested; the table is this file's as it stands) in
# ${TMPDIR:-/tmp}, removed at the end. It configures and builds it once, as
# tools/run_tests.sh does in plain mode (whose packages it needs), checks
# that the tests pass unbroken, and then, for each mutation: applies it,
# rebuilds, runs ctest, and puts the file back. A mutation that no longer
# applies (its old text is not found exactly once, or the change leaves the
# file as it was) is stale; one that does not compile counts as caught, and
# is named apart.
#
# Exit status: 1 when a mutation survived, 0 when none did, 2 when the
# clone cannot be built or tested, or for a bad argument.
set -euo pipefail

# One mutation a line: its name, the file, then the old text, "==>", and
# the new text. The old text must occur exactly once in the file; a ⏎ in
# either text stands for a line end, for a line that is not unique alone.
mutation_table() {
  cat <<'TABLE'
# The unit tests' own.
no87-with-json                        src/tool/run.cc                        if (!options.json) EchoNo87(platform); ==> EchoNo87(platform);
json-close-error-dropped              src/tool/report/report.cc                     AddCloseJson(placed.close_failure, json); ==> static_cast<void>(placed);
undo-close-error-dropped              src/tool/report/report.cc                     json.AddObject("found", FieldsJson(undone.at.found));⏎  AddCloseJson(undone.close_failure, json); ==> json.AddObject("found", FieldsJson(undone.at.found));
tied-ignores-mode                     src/tool/record/sector_record.h               return record.FighterMode() == 1 && ==> return
survey-qualifying-also-tied           src/tool/record/survey.cc                     else if (TiedToOwnPort(record)) ==> if (TiedToOwnPort(record))
case-names-but-one-listed             src/platform/file_system-posix.cc      found->push_back(entry->d_name); ==> found->assign(1, entry->d_name);
json-quote-unescaped                  src/tool/report/json_text.cc                  out += "\\\""; ==> out += "\"";
write-back-regular-unchecked          src/tool/record/sector_file.cc                if (!status.regular)⏎ ==> if (false)⏎
lock-one-byte-late                    src/tool/record/sector_file.cc                file_system_.TryLockRange(handle_, offset, length, ==> file_system_.TryLockRange(handle_, offset + 1, length,
lock-test-one-byte-late               src/tool/record/sector_file.cc                file_system_.TestLockRange(handle_, offset, length, ==> file_system_.TestLockRange(handle_, offset + 1, length,
lock-one-byte-long                    src/tool/record/sector_file.cc                const auto length = static_cast<int64_t>(kRecordSize); ==> const auto length = static_cast<int64_t>(1);
put-back-after-flush-unflushed        src/tool/record/record_write_back.cc          Fail({ChangeStep::kFlush, sync, PutBackFields()}); ==> Fail({ChangeStep::kFlush, sync, PutBackResult{PutBack(kFighterFieldsBegin, kFighterFieldsSize)}});
put-back-after-short-write-unflushed  src/tool/record/record_write_back.cc          put_back = PutBackResult{PutBack(kFighterFieldsBegin, written)};⏎      FlushPutBack(*put_back); ==> put_back = PutBackResult{PutBack(kFighterFieldsBegin, written)};
undo-unflushed                        src/tool/record/record_write_back.cc          put_back.whole = put_back.whole && put_back.left_at_end == 0;⏎  }⏎  FlushPutBack(put_back); ==> put_back.whole = put_back.whole && put_back.left_at_end == 0;⏎  }
record-ending-the-file-written-whole  src/tool/record/record_write_back.cc          return claimed_.offset + kRecordLength <= old_size_; ==> return claimed_.offset + kRecordLength < old_size_;
case-names-but-one-listed             src/platform/file_system-posix.cc      found->push_back(entry->d_name); ==> found->assign(1, entry->d_name);
# From the issue: signals, the terminal, the close and the flush.
sigpipe-not-ignored                   src/platform/process_signals-posix.cc  kIgnoredSignals[] = {SIGPIPE, SIGXFSZ}; ==> kIgnoredSignals[] = {SIGXFSZ};
sigint-not-caught                     src/platform/process_signals-posix.cc  {SIGINT, SIGTERM, SIGHUP, SIGQUIT} ==> {SIGTERM, SIGHUP, SIGQUIT}
sigquit-not-caught                    src/platform/process_signals-posix.cc  {SIGINT, SIGTERM, SIGHUP, SIGQUIT} ==> {SIGINT, SIGTERM, SIGHUP}
ignored-hang-up-caught                src/platform/process_signals-posix.cc  if (saved.action.sa_handler == SIG_IGN) continue; ==>
terminal-hook-not-set                 src/platform/console_device-posix.cc   SetTerminationHook(RestoreTerminalNow); ==> static_cast<void>(RestoreTerminalNow);
terminal-restore-not-written          src/platform/console_device-posix.cc   if (fd >= 0 && !bytes.empty()) WriteAllTo(fd, bytes.data(), bytes.size()); ==> if (fd >= 0 && !bytes.empty()) {}
type-ahead-kept                       src/platform/console_device-posix.cc   tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) ==> tcsetattr(STDIN_FILENO, TCSANOW, &raw)
isig-kept-in-key-wait                 src/platform/console_device-posix.cc   ~(ICANON | ECHO | ISIG | IEXTEN) ==> ~(ICANON | ECHO | IEXTEN)
close-eintr-fails                     src/platform/file_system-posix.cc      if (close(Fd(handle)) != 0 && errno != EINTR) return OsErrorStatus(errno); ==> if (close(Fd(handle)) != 0) return OsErrorStatus(errno);
sync-unsupported-fails                src/tool/record/record_write_back.cc          if (FlushFailed(sync)) Fail({ChangeStep::kFlush, sync, PutBackFields()}); ==> if (!sync.ok()) Fail({ChangeStep::kFlush, sync, PutBackFields()});
sync-unsupported-fails-lengthening    src/tool/record/record_write_back.cc          if (FlushFailed(sync))⏎    Fail({ChangeStep::kFlush, sync, PutBackLengthening(kRecordSize)}); ==> if (!sync.ok())⏎    Fail({ChangeStep::kFlush, sync, PutBackLengthening(kRecordSize)});
# README, "Safety beside a running game".
lock-not-taken                        src/tool/record/sector_file.cc                : file_system_.TryLockRange( ==> : file_system_.TestLockRange(
dry-run-takes-the-lock                src/tool/record/sector_file.cc                rehearses ? file_system_.TestLockRange( ==> rehearses ? file_system_.TryLockRange(
claim-not-read-again                  src/tool/record/sector_file.cc                in_file = ReadAt(offset, record.bytes.data(), kRecordSize); ==> in_file = kRecordSize;
claim-refusal-ignored                 src/tool/record/placement.cc                  if (Qualifies(record) && file.ClaimSectorRecord(position, record))⏎        return {sector, true}; ==> if (Qualifies(record) && (file.ClaimSectorRecord(position, record) || true))⏎        return {sector, true};
lock-wait-not-waited                  src/tool/record/lock_wait.cc                  waiting.patience <= std::chrono::milliseconds::zero()) ==> true)
lock-wait-not-told                    src/tool/run.cc                        AnnounceWait(device, subject, wait); ==> if (!subject.sector) AnnounceWait(device, subject, wait);
lock-wait-screen-not-shown            src/tool/run.cc                        console.Flush(); ==>
reservation-skipped                   src/tool/record/record_write_back.cc          const IoStatus reserved = file_.file_system.ReserveRange(⏎      file_.handle, claimed_.offset, kRecordLength); ==> const IoStatus reserved(IoFault::kNotSupported);
reservation-grows-the-file            src/platform/file_system-posix.cc      fallocate(Fd(handle), FALLOC_FL_KEEP_SIZE, ==> fallocate(Fd(handle), 0,
put-back-skipped                      src/tool/record/record_write_back.cc          Fail({ChangeStep::kFlush, sync, PutBackFields()}); ==> Fail({ChangeStep::kFlush, sync, PutBackResult{}});
put-back-after-short-write-skipped    src/tool/record/record_write_back.cc          put_back = PutBackResult{PutBack(kFighterFieldsBegin, written)}; ==> put_back = PutBackResult{true};
undo-put-back-skipped                 src/tool/record/record_write_back.cc          inside == 0 || ==> inside >= 0 ||
undo-not-cut-back                     src/tool/record/record_write_back.cc          file_.file_system.TruncateFile(file_.handle, old_size_).ok())⏎      now.size = old_size_; ==> true)⏎      now.size = old_size_;
undo-cuts-another-writers-data        src/tool/record/record_write_back.cc          if (now.size <= claimed_.offset + kRecordLength &&⏎        file_.file_system.TruncateFile( ==> if (file_.file_system.TruncateFile(
flush-skipped                         src/tool/record/record_write_back.cc          const IoStatus sync = file_.file_system.SyncFile(file_.handle);⏎  if (FlushFailed(sync)) Fail( ==> const IoStatus sync{};⏎  if (FlushFailed(sync)) Fail(
flush-skipped-lengthening             src/tool/record/record_write_back.cc          const IoStatus sync = file_.file_system.SyncFile(file_.handle);⏎  if (FlushFailed(sync))⏎ ==> const IoStatus sync{};⏎  if (FlushFailed(sync))⏎
saved-close-fails-the-run             src/tool/record/sector_file.cc                if (saved) return error; ==> if (saved && false) return error;
unsaved-close-ignored                 src/tool/record/sector_file.cc                if (saved) return error; ==> if (saved || true) return error;
saved-close-not-told                  src/tool/report/report.cc                     if (close_failure != nullptr && *close_failure && !target.json) { ==> if (false) {
short-read-not-read-on                src/tool/record/sector_file.cc                status = read_rest(); ==> break;
write-back-not-deferred               src/platform/process_signals-posix.cc  sigprocmask(SIG_BLOCK, &set, &g_mask_before_deferral); ==> static_cast<void>(set);
deferral-not-kept-to-the-end          src/tool/record/record_write_back.cc          deferred.KeepToTheEnd(); ==>
open-not-relative-to-directory        src/platform/file_system-posix.cc      do fd = openat(folder, name, flags | O_NOFOLLOW); ==> do fd = openat(AT_FDCWD, name, flags | O_NOFOLLOW);
# README, "What changes in the file".
record-offset-off-by-one              src/tool/record/sector_record.h               return sector * 126 + 19027; ==> return sector * 126 + 19028;
owner-base-off-by-one                 src/tool/record/sector_record.h               kOwnerBase = 1151; ==> kOwnerBase = 1150;
negative-port-disqualified            src/tool/record/sector_record.h               record.PortNumber() != 0; ==> record.PortNumber() > 0;
negative-fighters-qualify             src/tool/record/sector_record.h               return record.FighterCount() == 0 && ==> return record.FighterCount() <= 0 &&
write-widened                         src/tool/record/record_write_back.cc          kFighterFieldsEnd - kFighterFieldsBegin; ==> kFighterFieldsEnd + 2 - kFighterFieldsBegin;
record-in-file-written-whole          src/tool/record/record_write_back.cc          bool Within() const { return claimed_.offset + kRecordLength <= old_size_; } ==> bool Within() const { return false; }
case-ignored-name-not-found           src/platform/file_system-posix.cc      strcasecmp(entry->d_name, name.c_str()) ==> name.compare(entry->d_name)
open-regular-unchecked                src/tool/record/sector_file.cc                if (!status.regular) { ==> if (false) {
cut-short-unchecked                   src/tool/record/sector_file.cc                if (status.size < offset + static_cast<int64_t>(claim_->in_file)) ==> if (false)
over-long-count-trusted               src/platform/file_system.h             if (moved > count) { ==> if (false) {
missing-file-created                  src/platform/file_system-posix.cc      do fd = openat(folder, name, flags | O_NOFOLLOW); ==> do fd = openat(folder, name, flags | O_NOFOLLOW | O_CREAT, 0644);
# README, "Undoing a run".
journal-time-hour-minute-swapped      src/tool/journal/journal_format.cc             time.day, time.hour, time.minute, ==> time.day, time.minute, time.hour,
journal-time-hundredth-lost           src/tool/journal/journal_format.cc             time.second, time.hundredth); ==> time.second, 0);
journal-written-behind-a-run          src/tool/record/record_write_back.cc          const bool ahead =⏎      journal != nullptr && journal->order == JournalStep::Order::kAhead; ==> const bool ahead = false;
undo-line-ahead-of-its-put-back       src/tool/journal/undo.cc                       JournalStep::Order::kBehind}; ==> JournalStep::Order::kAhead};
journal-line-unflushed                src/tool/journal/journal.cc                    status = file_system_.SyncFile(handle_);⏎    if (status.fault == IoFault::kNotSupported) status = IoStatus();⏎    place = places::kJournalSync; ==> status = IoStatus();⏎    place = places::kJournalSync;
journal-folder-unflushed              src/tool/journal/journal.cc                    status = file_system_.SyncDirectory(SplitPath(path_).folder); ==> status = IoStatus();
journal-short-write-taken             src/tool/journal/journal.cc                    status = WriteStatus(status, done, text.size()); ==> status = WriteStatus(status, done, done);
journal-not-cut-back                  src/tool/journal/journal.cc                    status = file_system_.TruncateFile(handle_, size_before_); ==> status = IoStatus();
journal-cuts-another-writers-line     src/tool/journal/journal.cc                    if (status.ok() && now.size > size_after_) ==> if (false)
journal-line-kept-after-put-back      src/tool/record/record_write_back.cc          : journal.TakeBack(); ==> : LineLeft{};
journal-line-cut-though-change-stays  src/tool/record/record_write_back.cc          aftermath.line_left = aftermath.change == ChangeFate::kNotPutBack ==> aftermath.line_left = false
undo-put-back-reverted-though-told    src/tool/record/record_write_back.cc          if (aftermath.line_left.line != 0) { ==> if (false) {
# Faults told truly: a put-back or a cut-back is one only once flushed.
put-back-flush-failure-ignored        src/tool/record/record_write_back.cc          if (FlushFailed(sync)) put_back.flush_failed = sync; ==> if (FlushFailed(sync)) put_back.flush_failed = std::nullopt;
put-back-unflushed-told-as-put-back   src/tool/record/record_write_back.cc          const bool back = put_back.whole && !put_back.flush_failed; ==> const bool back = put_back.whole;
put-back-unflushed-words-dropped      src/tool/report/report.cc                     if (aftermath.put_back_unflushed)⏎        return ==> if (false)⏎        return
cut-back-flush-failure-ignored        src/tool/journal/journal.cc                    if (cut) status = file_system_.SyncFile(handle_); ==> if (cut) static_cast<void>(file_system_.SyncFile(handle_));
cut-back-unflushed-told-as-not-cut    src/tool/journal/journal.cc                    left.cut_unflushed = cut; ==>
undo-put-back-kept-when-line-fails    src/tool/record/record_write_back.cc          Within() ? PutBackFields() : PutBackLengthening(kRecordSize); ==> Within() ? PutBackResult{} : PutBackLengthening(kRecordSize);
journal-identity-dropped              src/tool/record/record_write_back.cc          if (journal != nullptr) journal->entry.identity = IdentityText(status.identity); ==>
journal-not-locked                    src/tool/journal/journal.cc                    : file_system_.TryLockRange(handle_, 0, 0, true); ==> : IoStatus();
journal-not-locked-at-open            src/tool/journal/journal.cc                    Lock();⏎  return true; ==> return true;
journal-wait-not-told                 src/tool/record/lock_wait.cc                  if (waiting.announce) waiting.announce(subject); ==> if (waiting.announce && false) waiting.announce(subject);
journal-cut-line-joined               src/tool/journal/journal.cc                    std::string text(after_a_cut_line ? 1 : 0, '\n'); ==> std::string text(after_a_cut_line ? 0 : 0, '\n');
journal-made-by-dry-run               src/tool/journal/journal.cc                    path_, create && !rehearses_, &handle_, &made, &folder); ==> path_, create, &handle_, &made, &folder);
journal-folder-unchecked-dry          src/tool/journal/journal.cc                    if (!creatable.ok())⏎      Fail(creatable, ==> if (false)⏎      Fail(creatable,
journal-open-told-as-create           src/tool/journal/journal.cc                    Fail(status, made ? FileStep::kCreate : FileStep::kOpen, ==> Fail(status, FileStep::kCreate,
journal-number-not-carried-on         src/tool/journal/journal.cc                    return read.entry.line + after + 1; ==> return after + 1;
journal-root-folder-lost              src/platform/file_system-posix.cc      return {end == 0 ? "/" : path.substr(0, end), ==> return {end == 0 ? "" : path.substr(0, end),
journal-path-not-canonical            src/platform/file_system-posix.cc      realpath(joined.c_str(), nullptr), &free); ==> nullptr, &free);
journal-of-twdata-not-refused         src/tool/journal/journal.cc                    if (there && data.file && journal.identity == *data.file) ==> if (there && data.file && false)
journal-of-the-log-not-refused        src/tool/journal/journal.cc                    target.identity == journal.identity) ==> false)
undo-changed-record-overwritten       src/tool/journal/undo_table.cc                 false, "not-undone", "not-undone", ==> true, "not-undone", "not-undone",
undo-as-before-written-again          src/tool/journal/undo_table.cc                 const FighterFields&) { return found == before; }, ==> const FighterFields&) { return false && found == before; },
undo-torn-record-left                 src/tool/journal/undo_table.cc                 {Torn, true, "undone-torn", ==> {Torn, false, "undone-torn",
undo-expected-not-told                src/tool/journal/undo_table.cc                 true, 1,⏎ ==> false, 1,⏎
undo-torn-exit-status                 src/tool/journal/undo_table.cc                 false, 0,⏎     {"undone torn" ==> false, 1,⏎     {"undone torn"
undo-unchanged-not-settled            src/tool/journal/undo.cc                       journal.Append(std::move(settles)); ==> static_cast<void>(settles);
undo-takes-a-settled-change           src/tool/journal/change_search.cc              if (settlements.empty()) { ==> if (true) {
undo-takes-another-files-change       src/tool/journal/change_search.cc              if (!file.IsNamedBy(read.entry.file, read.entry.identity)) continue; ==>
undo-ignores-identity                 src/tool/journal/change_search.h               return file == path || (!identity.empty() && id == identity); ==> return file == path || (id == identity && false);
undo-stopped-by-another-files-damage  src/tool/journal/change_search.cc              if (read.file && !file.IsNamedBy(*read.file, read.identity)) continue; ==>
undo-stopped-by-a-line-cut-short      src/tool/journal/change_search.cc              passed_over.push_back(line.offset);⏎      continue; ==> static_cast<void>(passed_over);⏎      read_line.kind = LineOfFile::Kind::kDamaged;⏎      return read_line;
undo-settlement-unchecked             src/tool/journal/change_search.cc              if ((!known_by_bit && settled.sector != entry.sector) ||⏎        (entry.format == JournalFormat::kNumbered &&⏎         settled.undoes != entry.line)) { ==> if (false) {
undo-long-line-read                   src/tool/journal/change_search.cc              if (line.too_long) { ==> if (false) {
undo-damage-guessed-at                src/tool/journal/undo.cc                       if (search.damage) FailJournalDamaged( ==> if (false) FailJournalDamaged(
# README, "Options" and "Usage": no typo makes a silent change.
single-dash-read-as-limit             src/tool/cli/options.cc                    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') ==> if (true)
no-limit-word-dropped                 src/tool/report/report.cc                     if (refused != nullptr && !refused->no_limit.empty())⏎      device.WriteStderr( ==> if (false)⏎      device.WriteStderr(
missing-file-not-53                   src/tool/record/sector_file.cc                RaiseRunTimeError(ErrorCodeFor(IoFault::kNotFound, FileStep::kOpen), ==> RaiseRunTimeError(ErrorCodeFor(IoFault::kOther, FileStep::kOpen),
limit-note-dropped                    src/tool/report/report.cc                     if (std::string note = LimitNote(outcome); !note.empty()) ==> if (std::string note = LimitNote(outcome); note.empty())
limit-not-in-json                     src/tool/report/report.cc                     if (outcome.limit) json.AddDecimal(keys::kLimit, outcome.limit->value); ==> static_cast<void>(outcome);
limit-not-in-the-journal              src/tool/journal/journal_format.cc             if (entry.limit) json.AddDecimal(keys::kLimit, *entry.limit); ==>
type-mark-told-as-ignored             src/runtime/number_reader.cc           if (mark == '%' || mark == '&' || mark == '#' || mark == '!') ++read.used; ==> if (mark == '\0') ++read.used;
# README, "Other users".
link-followed-anywhere                src/platform/file_system-posix.cc      if (rule == LinkRule::kNoLink || ==> if ((rule == LinkRule::kNoLink && to_a_folder) ||
others-link-followed-when-sticky      src/platform/file_system-posix.cc      (rule == LinkRule::kFollowOwnLinks && !ours)) { ==> (rule == LinkRule::kFollowOwnLinks && !ours && false)) {
others-journal-trusted                src/tool/trust.cc                      if (journal.writers.OnlyUsAndRoot()) return std::nullopt; ==> return std::nullopt;
journal-made-for-all-to-read          src/platform/file_system-posix.cc      flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600); ==> flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
forged-fields-taken                   src/tool/journal/journal_format.cc             (entry->after.owner != OwnerForPort(entry->port) || entry->after.mode != 1)) ==> false)
forged-port-taken                     src/tool/journal/change_search.cc              if (change.port == port_number) return std::nullopt; ==> return std::nullopt;
port-mismatch-told-with-the-lines-port  src/tool/journal/change_search.cc          "'s PortNumber is " + std::to_string(port_number)}; ==> "'s PortNumber is " + std::to_string(change.port)};
folder-link-followed-anywhere         src/platform/file_system-posix.cc      if (rule == LinkRule::kNoLink || ==> if ((rule == LinkRule::kNoLink && !to_a_folder) ||
# The whole path, hard links, letter cases, kernel files, birth times.
walk-lets-the-kernel-follow-links     src/platform/file_system-posix.cc      how.resolve = RESOLVE_NO_SYMLINKS; ==> how.resolve = 0;
walk-again-after-a-real-failure       src/platform/file_system-posix.cc      } else if (!CannotTell(errno)) { ==> } else if (!CannotTell(errno) && false) {
walk-hop-limit-short                  src/platform/file_system-posix.cc      constexpr int kHopLimit = 40; ==> constexpr int kHopLimit = 39;
walk-hop-limit-long                   src/platform/file_system-posix.cc      constexpr int kHopLimit = 40; ==> constexpr int kHopLimit = 41;
last-name-link-target-not-walked      src/platform/file_system-posix.cc      return Folders(parts.folder, folder); ==> *folder = Held(openat(folder->fd(), parts.folder.empty() ? "." : parts.folder.c_str(), kDirectoryFlags));⏎    return IoFault::kNone;
full-path-not-the-held-folder         src/tool/record/sector_file.cc                if (directory_open_)⏎    if (std::string held ==> if (false)⏎    if (std::string held
hard-links-trusted                    src/platform/link_rule.cc              if (file.links <= 1 || folder.OnlyUsAndRoot()) return true; ==> return true;
folder-owners-own-file-refused        src/platform/link_rule.cc              return folder.other_owner && file.writers.other_owner == folder.other_owner; ==> return false;
journal-hard-links-unchecked          src/tool/journal/journal.cc                    HardLinkReason(file_system_, file, folder)) ==> HardLinkReason(file_system_, FileStatus{}, folder))
hard-links-judged-by-the-links-folder src/tool/record/sector_file.cc                file_system_.GetFolderStatus(directory_, name, &folder_); ==> file_system_.GetFolderStatus(directory_, "", &folder_);
case-duplicates-taken                 src/tool/record/sector_file.cc                if (names.size() > 1) RefuseNamesInManyCases(names); ==> {}
journal-in-another-case-taken         src/tool/journal/journal.cc                    data.folder && EqualIgnoringAsciiCase(given.name, kSectorFileName) && ==> data.folder && EqualIgnoringAsciiCase(given.name, kSectorFileName) && given.name == kSectorFileName &&
identity-lookup-name-lost             src/tool/record/sector_file.cc                .GetPathStatus(file_system_.FullPath(options_.directory, names[0]), ==> .GetPathStatus(file_system_.FullPath(options_.directory, ""),
kernel-files-taken-as-regular         src/platform/file_system-posix.cc      if (file_status->regular && major(status.st_dev) == 0 && ==> if (false && major(status.st_dev) == 0 &&
birth-time-dropped                    src/tool/journal/journal_format.cc             if (identity.birth != 0) text += ":" + std::to_string(identity.birth); ==> {}
# README, "Names printed quoted", and names in JSON and the journal.
names-printed-raw                     src/tool/report/printable_name.cc             if (IsPrintable(name)) return std::string(name); ==> return std::string(name);
names-del-and-c1-printed-raw          src/tool/report/printable_name.cc             if (length == 0 || IsControlCodePoint(code_point)) return false; ==> if (length == 0 || code_point < 0x20) return false;
names-invalid-utf8-printed-raw        src/tool/report/printable_name.cc             if (length == 0 || IsControlCodePoint(code_point)) return false; ==> if (length == 0) {⏎      ++at;⏎      continue;⏎    }⏎    if (IsControlCodePoint(code_point)) return false;
names-option-echoed-raw               src/tool/cli/options.cc                    std::string text = "unknown option " + QuotedArgument(argument); ==> std::string text = "unknown option '" + std::string(argument) + "'";
names-limit-echoed-raw                src/tool/report/report.cc                     "the limit " + QuotedArgument(outcome.limit_text) ==> "the limit '" + outcome.limit_text + "'"
names-cause-path-raw                  src/tool/report/report.cc                     cause.path = PrintableName(cause.path); ==>
fail-phrase-step-ignored              src/tool/report/fail_phrases.cc               if (phrase.site == site && (!phrase.step || phrase.step == step)) ==> if (phrase.site == site && (!phrase.step || phrase.step == step || true))
names-undo-file-raw                   src/tool/report/report.cc                     ? "Nothing to undo for " + PrintableName(nothing.file) + " in " + ==> ? "Nothing to undo for " + nothing.file + " in " +
names-passed-over-journal-raw         src/tool/report/report.cc                     " of the journal " +⏎                       PrintableName(outcome.journal_path) + ==> " of the journal " +⏎                       outcome.journal_path +
names-lock-wait-journal-raw           src/tool/report/report.cc                     "the journal " + PrintableName(subject.journal); ==> "the journal " + subject.journal;
names-damage-on-screen-raw            src/tool/report/report.cc                     PrintableName(outcome.journal_path)); ==> outcome.journal_path);
screen-shows-del                      src/runtime/console.cc                 bool control = c == 0x7F; ==> bool control = false;
screen-shows-c1-in-utf8               src/runtime/console.cc                 control = length == 0 ? c <= 0x9F : IsControlCodePoint(code_point); ==> control = length == 0 && c <= 0x9F;
screen-shows-a-c1-byte-alone          src/runtime/console.cc                 control = length == 0 ? c <= 0x9F : IsControlCodePoint(code_point); ==> control = length != 0 && IsControlCodePoint(code_point);
line-break-in-a-word-missed           src/runtime/console.cc                 if (static_cast<unsigned char>(c) < 32) return true; ==> if (static_cast<unsigned char>(c) < 10) return true;
whole-number-form-too-wide            src/runtime/number_text.cc             if (magnitude < 1e7 && ==> if (magnitude < 1e8 &&
json-bad-byte-as-latin1               src/tool/report/json_text.cc                  AppendEscape(out, 0xDC00u + c); ==> AppendEscape(out, c);
json-c1-raw                           src/tool/report/json_text.cc                  AppendEscape(out, static_cast<unsigned>(code_point));  // C1 ==> out.append(text, at, length);
json-utf8-escaped                     src/tool/report/json_text.cc                  } else if (IsControlCodePoint(code_point)) { ==> } else if (true) {
reader-pair-not-joined                src/tool/journal/journal_format.cc             if (Hex4(&low) && low >= 0xDC00 && low <= 0xDFFF) { ==> if (false) {
reader-byte-escape-not-a-byte         src/tool/journal/journal_format.cc             } else if (value >= 0xDC80 && value <= 0xDCFF) { ==> } else if (false) {
reader-latin1-as-bytes-always         src/tool/journal/journal_format.cc             } else if (bytes_for_latin1_ && value >= 0x80 && value <= 0xFF) { ==> } else if (value >= 0x80 && value <= 0xFF) {
reader-unnumbered-not-bytes           src/tool/journal/journal_format.cc             if (members.file && members.file_has_latin1 &&⏎      members.format() == JournalFormat::kUnnumbered) ==> if (false)
reader-lone-high-eats-next            src/tool/journal/journal_format.cc             at_ = after_high;  // what follows is read on its own ==> static_cast<void>(after_high);
# What a failure tells: its number at any open, and its cause in the JSON.
working-folder-short-of-memory-gone   src/tool/report/file_error_codes.cc           fault != IoFault::kNoMemory && fault != IoFault::kTooManyHandles) ==> true)
no-free-handle-as-access-error        src/tool/report/file_error_codes.cc           case IoFault::kTooManyHandles:⏎      return kTooManyFiles; ==> case IoFault::kTooManyHandles:⏎      return kPathFileAccessError;
refusal-reason-not-in-json            src/tool/record/sector_file.cc                // No OS error says why: the JSON's cause gives the reason.⏎  cause.reason_in_json = true; ==>
socket-reason-not-in-json             src/tool/record/sector_file.cc                if (status.fault == IoFault::kNotRegularFile) { ==> if (false) {
journal-not-regular-without-reason    src/tool/journal/journal.cc                    Refuse(places::kJournalNotRegular, FileStep::kOpen, full_path_,⏎           "it is not a regular file"); ==> Fail(IoStatus(IoFault::kNotRegularFile), FileStep::kOpen,⏎         places::kJournalNotRegular);
missing-file-path-is-the-folder       src/tool/record/sector_file.cc                FileFailureCause(FileStep::kOpen, JoinPath(folder, wanted)); ==> FileFailureCause(FileStep::kOpen, folder);
user-name-unquoted                    src/tool/trust.cc                      names.owner = QuotedArgument(file_system.UserName(*writers.other_owner)); ==> names.owner = PrintableName(file_system.UserName(*writers.other_owner));
group-name-unquoted                   src/tool/trust.cc                      names.group = QuotedArgument(file_system.GroupName(*writers.group)); ==> names.group = PrintableName(file_system.GroupName(*writers.group));
# README, "Choosing where and how many".
excluded-draw-read                    src/tool/record/placement.cc                  if (excluded == nullptr || !excluded->Contains(sector)) { ==> if (excluded == nullptr || excluded != nullptr) {
named-sector-unchecked                src/tool/record/placement.cc                  if (!Qualifies(record) ||⏎        !file.ClaimSectorRecord(RecordPosition(sector), record)) { ==> if (false) {
given-count-ignored                   src/tool/record/placement.cc                  record.SetField(kFighterCountOffset, *choices.fighters); ==> record.SetField(kFighterCountOffset, 0);
survey-excludes-the-wrong-sector      src/tool/record/survey.cc                     if (excluded != nullptr && excluded->Contains(sector)) { ==> if (excluded != nullptr && excluded->Contains(sector - 1)) {
survey-excluded-not-counted           src/tool/record/survey.cc                     if (Qualifies(record)) ++*counts.excluded; ==> if (false) ++*counts.excluded;
list-range-end-dropped                src/tool/record/sector_set.cc                for (int sector = first; sector <= last; ++sector) set->Add(sector); ==> for (int sector = first; sector < last; ++sector) set->Add(sector);
named-sector-in-list-allowed          src/tool/cli/options.cc                    options.exclude->Contains(*options.sector)) ==> false)
count-and-limit-allowed               src/tool/cli/options.cc                    if (options.fighters && !options.tail.empty()) ==> if (false)
# Breaks that a fresh reviewer's round left alive, and the weak tests.
torn-ignores-mode                     src/tool/journal/undo_table.cc                 either(found.mode, before.mode, after.mode); ==> true;
undo-line-records-the-record-found    src/tool/journal/undo.cc                       settles.after = rule.puts_back ? change.before : at.found; ==> settles.after = at.found;
undo-line-before-the-close            src/tool/journal/undo.cc                       file.CloseSectorFile();⏎    journal.Append(std::move(settles)); ==> journal.Append(std::move(settles));⏎    file.CloseSectorFile();
new-journal-folder-not-canonical      src/platform/file_system-posix.cc      real) {⏎      path = real.get(); ==> real && name.empty()) {⏎      path = real.get();
journal-of-stderr-not-refused         src/tool/journal/journal.cc                    {FileSystem::Stream::kOutput, FileSystem::Stream::kError}) { ==> {FileSystem::Stream::kOutput}) {
short-put-back-taken-whole            src/tool/record/record_write_back.cc          return status.ok() && done == count; ==> return status.ok();
folder-flush-not-supported            src/platform/file_system-posix.cc      return result == 0 ? IoFault::kNone : OsErrorStatus(error, OsCall::kSync); ==> return result == 0 ? IoFault::kNotSupported : OsErrorStatus(error, OsCall::kSync);
# Issue 32: repeated options, limits typed in haste, near misses, lists.
exclude-again-replaces                src/tool/cli/options.cc                    if (!options.exclude) options.exclude.emplace(); ==> options.exclude.emplace();
exclude-again-ignored                 src/tool/cli/options.cc                    options.exclude->AddAll(excluded); ==> if (!again) options.exclude->AddAll(excluded);
directory-again-replaces              src/tool/cli/options.cc                    PathFrom(options.directory, std::string(read.value)); ==> std::string(read.value);
directory-from-the-root-joined        src/platform/file_system-posix.cc      if (folder.empty() || path.starts_with('/')) return path; ==> if (folder.empty()) return path;
sector-again-replaces                 src/tool/cli/options.cc                    if (again) return GivenAgain(read, options.sector == sector, scan); ==> if (false) return GivenAgain(read, options.sector == sector, scan);
journal-again-replaces                src/tool/cli/options.cc                    if (again) return GivenAgain(read, options.journal == read.value, scan); ==> if (false) return GivenAgain(read, options.journal == read.value, scan);
wait-again-replaces                   src/tool/cli/options.cc                    if (again) return GivenAgain(read, options.wait == *wait, scan); ==> if (false) return GivenAgain(read, options.wait == *wait, scan);
fighters-again-replaces               src/tool/cli/options.cc                    if (again) return GivenAgain(read, options.fighters == *fighters, scan); ==> if (false) return GivenAgain(read, options.fighters == *fighters, scan);
same-value-again-refused              src/tool/cli/options.cc                    if (same) return std::nullopt; ==> if (same && false) return std::nullopt;
value-again-told-as-the-second        src/tool/cli/options.cc                    PrintableName(*first) + ==> PrintableName(*first).substr(0, 0) + PrintableName(read.value) +
near-miss-not-told                    src/tool/cli/options.cc                    if (meant != nullptr)⏎    text += ==> if (false)⏎    text +=
near-miss-case-counted                src/tool/cli/option_table.cc               const std::string lower = AsciiLowered(name); ==> const std::string lower(name);
ascii-lowered-misses-a                src/runtime/ascii_case.h                   if (c >= 'A' && c <= 'Z') c = ==> if (c > 'A' && c <= 'Z') c =
ascii-case-equal-by-length-alone      src/runtime/ascii_case.h                   return a.size() == b.size() && AsciiLowered(a) == AsciiLowered(b); ==> return a.size() == b.size();
near-miss-three-edits                 src/tool/cli/option_table.cc               std::size_t best = 3; ==> std::size_t best = 4;
near-miss-one-edit                    src/tool/cli/option_table.cc               std::size_t best = 3; ==> std::size_t best = 2;
conflicts-not-checked                 src/tool/cli/options.cc                    if (IsGiven(other, options)) return NotTogether(row.id, other); ==> if (false) return NotTogether(row.id, other);
help-column-moved                     src/tool/cli/option_table.cc               constexpr std::size_t kColumn = 25; ==> constexpr std::size_t kColumn = 24;
no-prefix-not-told                    src/tool/cli/command_line.cc               if (IsPrefix(word.substr(0, 2))) return ""; ==> return "";
no-prefix-any-case-told               src/tool/cli/command_line.cc               (two[1] == 'F' || two[1] == 'f'); ==> two[1] == 'F';
ignored-after-the-limit-not-told      src/tool/cli/command_line.cc               notes.push_back("ignored after the limit: " + QuotedArgument(rest)); ==> static_cast<void>(rest);
limit-four-characters-not-told        src/tool/cli/command_line.cc               if (end == std::string::npos || end > 6) ==> if (end == std::string::npos)
lower-case-dash-c-not-told            src/tool/cli/command_line.cc               if (IsLowerCaseDashC(word)) ==> if (IsLowerCaseDashC(word) && false)
notes-not-in-json                     src/tool/report/report.cc                     json.AddTexts("notes", notes); ==> static_cast<void>(notes);
notes-of-the-command-line-dropped     src/tool/run.cc                        outcome.notes = LimitNotes(options.tail); ==> static_cast<void>(LimitNotes);
prefix-apart-not-told                 src/tool/run.cc                        if (std::optional<std::string> apart = PrefixWithoutNumber(options.tail)) ==> if (std::optional<std::string> apart = std::optional<std::string>())
list-item-blanks-refused              src/tool/record/sector_set.cc                const std::string_view item = Trimmed(list.substr( ==> const std::string_view item = (list.substr(
list-range-blanks-refused             src/tool/record/sector_set.cc                text = Trimmed(text); ==> static_cast<void>(text);
count-beyond-16-bits-taken            src/tool/cli/options.cc                    ParseWholeNumber(read.value, -32768, 32767); ==> ParseWholeNumber(read.value, -32768, 32768);
# Issue 32: the replies that say what the run knew.
changed-since-expected-as-found       src/tool/report/report.cc                     {"{expected}", FieldValues(undone.expected)}}); ==> {"{expected}", FieldValues(undone.at.found)}});
changed-since-not-on-stderr           src/tool/report/report.cc                     undone != nullptr && undone->rule->exit_status != 0) ==> undone != nullptr && false)
done-journal-line-dropped             src/tool/report/report.cc                     json.AddNumber("journal_line", outcome.journal_line);⏎  AddCloseJson(placed.close_failure, json); ==> AddCloseJson(placed.close_failure, json);
undone-journal-line-dropped           src/tool/report/report.cc                     json.AddNumber("journal_line", undone.journal_line); ==> static_cast<void>(json);
run-journal-line-not-taken            src/tool/run.cc                        if (journal) outcome.journal_line = journal->appended_line(); ==> static_cast<void>(journal);
undo-journal-line-the-change          src/tool/journal/undo.cc                       undone.journal_line = journal.appended_line(); ==> undone.journal_line = journal.appended_line() - 1;
undo-steps-journal-line-the-runs      src/tool/report/report.cc                     if (undone.journal_line != 0)⏎    json.AddNumber("journal_line", undone.journal_line); ==> if (outcome.journal_line != 0)⏎    json.AddNumber("journal_line", outcome.journal_line);
output-lost-not-told                  src/tool/report/report.cc                     if (error == 0) return ExitStatusOf(outcome); ==> if (true) return ExitStatusOf(outcome);
output-lost-error-not-first           src/tool/report/report.h                      if (first_error_ == 0) first_error_ = error; ==> first_error_ = error;
output-lost-help-keeps-status         src/tool/report/report.cc                     if (!help && !std::holds_alternative<VersionShown>(outcome.kind)) ==> if (true)
output-lost-version-keeps-status      src/tool/report/report.cc                     if (!help && !std::holds_alternative<VersionShown>(outcome.kind)) ==> if (!help)
output-lost-json-version-as-text      src/tool/report/report.cc                     std::holds_alternative<VersionShown>(outcome.kind) && !target.json; ==> std::holds_alternative<VersionShown>(outcome.kind);
output-lost-report-called-json        src/tool/report/report.cc                     : "the report"; ==> : "the JSON result";
output-lost-no87-unwatched            src/tool/run.cc                        if (!options.json) EchoNo87(platform); ==> if (!options.json) EchoNo87(real_platform);
output-lost-help-not-told             src/tool/report/report.cc                     return TellLostOutput(outcome, target);⏎  } else if ==> return ExitStatusOf(outcome);⏎  } else if
output-lost-failure-unwatched         src/tool/run.cc                        options.json ? static_cast<ConsoleDevice&>(silent) : device; ==> options.json ? static_cast<ConsoleDevice&>(silent) : real_platform.console;
stdout-error-dropped                  src/platform/console_device-posix.cc   return whole ? 0 : error != 0 ? error : EIO; ==> return whole ? 0 : error * 0;
stdout-error-named-eio                src/platform/console_device-posix.cc   return whole ? 0 : error != 0 ? error : EIO; ==> return whole ? 0 : EIO;
short-file-border-one-late            src/tool/record/survey.cc                    size < static_cast<int64_t>(RecordOffset(1) + kRecordSize), ==> size <= static_cast<int64_t>(RecordOffset(1) + kRecordSize),
short-file-not-told                   src/tool/report/report.cc                     if (file.too_short)⏎ ==> if (false)⏎
draw-port-seen-not-kept               src/tool/record/placement.cc                  port_seen = port_seen || record.PortNumber() != 0; ==> port_seen = record.PortNumber() != 0;
draw-port-never-seen                  src/tool/record/placement.cc                  port_seen = port_seen || record.PortNumber() != 0; ==> static_cast<void>(port_seen);
survey-port-never-seen                src/tool/record/survey.cc                    port_seen = true; ==> static_cast<void>(port_seen);
draw-exclusion-not-told               src/tool/record/placement.cc                  PortlessFileOf(file, choices.excluded != nullptr); ==> PortlessFileOf(file, false);
portless-not-on-stderr                src/tool/report/report.cc                     device.WriteStderr("ramparo: " + PortlessText(**portless) + "\n"); ==> static_cast<void>(portless);
portless-not-in-json                  src/tool/report/report.cc                     if (none.portless)⏎ ==> if (false)⏎
thousands-not-set-apart               src/tool/report/report.cc                     digits.insert(at - 3, ","); ==> static_cast<void>(at);
# Issue 33: --undo=N, --undo=all, --history, and the undo's memory bound.
undo-steps-stop-after-one             src/tool/journal/undo.cc               while (asked == 0 || static_cast<int>(steps.steps.size()) < asked) { ==> while (steps.steps.empty()) {
undo-steps-ran-out-exit-0             src/tool/report/outcome.cc             steps.ran_out && steps.asked > 0 ? int{kExitNoSector} ==> false ? int{kExitNoSector}
undo-steps-changed-since-exit-0       src/tool/report/outcome.cc             status = std::max(status, step.rule->exit_status); ==> static_cast<void>(step);
undo-steps-dry-run-not-settled        src/tool/journal/undo.cc               rehearsed->settled.push_back(change.line); ==>
undo-steps-dry-run-records-unseen     src/tool/journal/undo.cc               rehearsed->put_back.emplace_back(change.sector, change.before); ==> rehearsed->put_back.clear();
undo-steps-done-not-told              src/tool/report/report.cc              "; it was step " + std::to_string(done + 1) ==> "; it was step " + std::to_string(done)
undo-steps-done-not-in-json           src/tool/report/report.cc              json.AddNumber("steps_done", static_cast<int64_t>(steps->steps.size())) ==> json.AddNumber("steps_done", 0)
undo-plain-and-counted-taken          src/tool/cli/options.cc                if (options.undo) return PlainAndCounted(OptionId::kUndo); ==>
undo-bits-top-misread                 src/tool/journal/waiting_settlements.h top_ = base_ + below; ==> top_ = base_ + below + 1;
undo-bit-damage-line-unfound          src/tool/journal/change_search.cc      ? SettlingLineOffset(journal, file, settled.undoes) ==> ? SettlingLineOffset(journal, file, settled.undoes + 1)
history-next-on-every-change          src/tool/report/report.cc              if (history.changes[i].settled_how == nullptr) next = i; ==> if (history.changes[i].settled_how == nullptr) next = 0;
history-settling-line-dropped         src/tool/journal/history.cc            listed.settled_by = settled.line; ==>
history-judges-the-line-alone       src/tool/journal/history.cc            listed.now = &UndoRuleFor(listed.found, change); ==> listed.now = &UndoRuleFor(change.after, change);
history-count-ignored                 src/tool/journal/history.cc            const int most = history.asked > 0 ? history.asked : kMostHistory; ==> const int most = kMostHistory;
history-without-journal-taken         src/tool/cli/options.cc                if (options.history) {⏎    if (options.journal.empty()) ==> if (options.history) {⏎    if (false)
# Issue 33: the survey's lists, one sector's record, and --clock.
list-qualifying-dropped               src/tool/record/survey.cc                     if (lists) lists->qualifying.push_back(sector); ==>
list-tied-dropped                     src/tool/record/survey.cc                     if (lists) lists->tied.push_back(sector); ==>
list-ignores-exclude                  src/tool/record/survey.cc                     if (excluded != nullptr && excluded->Contains(sector)) { ==> if (excluded != nullptr && excluded->Contains(sector) && !list) {
list-ranges-not-joined                src/tool/report/sector_ranges.cc              while (last + 1 < sectors.size() && sectors[last + 1] == sectors[last] + 1) ==> while (false)
list-line-past-its-width              src/tool/report/sector_ranges.cc              line.size() + 1 + piece.size() > width ==> line.size() + piece.size() > width
list-wrapped-narrower                 src/tool/report/report.cc                     constexpr std::size_t kWidth = 80; ==> constexpr std::size_t kWidth = 79;
sector-look-excluded-ignored          src/tool/record/survey.cc                     else if (excluded != nullptr && excluded->Contains(sector)) ==> else if (excluded != nullptr && excluded->Contains(sector + 1))
sector-look-fighters-ignored          src/tool/record/survey.cc                     else if (record.FighterCount() != 0) ==> else if (false)
sector-look-list-before-record        src/tool/record/survey.cc                     if (record.PortNumber() == 0)⏎      shown.bar ==> if (excluded != nullptr && excluded->Contains(sector))⏎      shown.bar = SectorBar::kExcluded;⏎    else if (record.PortNumber() == 0)⏎      shown.bar
sector-look-unqualified-exit-1        src/tool/report/outcome.cc                    [](const SectorUnqualified&) { return int{kExitNoSector}; }, ==> [](const SectorUnqualified&) { return int{kExitNoSector}; },⏎          [](const SectorShown& shown) { return shown.bar == SectorBar::kNone ? 0 : 1; },
survey-sector-refused                 src/tool/cli/option_table.cc               constexpr OptionId kNotWithSurvey[] = {OptionId::kFighters}; ==> constexpr OptionId kNotWithSurvey[] = {OptionId::kFighters, OptionId::kSector};
list-without-survey-allowed           src/tool/cli/options.cc                    if (options.list && !options.survey) ==> if (false)
clock-not-named                       src/tool/run.cc                        Clock& clock = named ? *named : platform.clock; ==> Clock& clock = platform.clock;
clock-second-time-ignored             src/tool/record/draw_times.cc                 if (read_) return named_.count.value_or(named_.sectors); ==> if (read_) return named_.sectors;
clock-hour-24-taken                   src/tool/record/draw_times.cc                 TwoDigits(text, 0, 23); ==> TwoDigits(text, 0, 24);
clock-minute-60-taken                 src/tool/record/draw_times.cc                 TwoDigits(text, 3, 59); ==> TwoDigits(text, 3, 60);
clock-with-fighters-allowed           src/tool/cli/option_table.cc               constexpr OptionId kNotWithClock[] = {OptionId::kFighters, OptionId::kUndo, ==> constexpr OptionId kNotWithClock[] = {OptionId::kUndo,
clock-not-in-json                     src/tool/report/report.cc                     if (outcome.draw_times) AddDrawTimes(*outcome.draw_times, json); ==>
clock-not-in-the-journal              src/tool/journal/journal_format.cc             if (entry.draw_times) AddDrawTimes(*entry.draw_times, json); ==>
clock-not-given-to-the-journal        src/tool/record/placement.cc                  entry.draw_times = outcome.draw_times; ==>
count-clock-never-told                src/tool/record/draw_times.cc                 if (!times.count || SameTime(*times.count, times.sectors)) ==> if (true)
count-clock-told-when-the-same        src/tool/record/draw_times.cc                 if (!times.count || SameTime(*times.count, times.sectors)) ==> if (!times.count)
count-reading-not-kept                src/tool/record/placement.cc                  outcome.draw_times->count = count_time; ==>
plan-line-dropped                     src/tool/report/report.cc                     !outcome.limit)⏎    return; ==> true)⏎    return;
plan-line-for-a-given-count           src/tool/report/report.cc                     !outcome.limit)⏎    return; ==> false)⏎    return;
near-miss-swap-two-edits              src/tool/cli/option_table.cc               row[j] = std::min(row[j], before[j - 2] + 1); ==> row[j] = std::min(row[j], before[j - 2] + 2);
# A fresh reviewer's breaks of the lighter house
h31-wait-not-a-place                  src/tool/cli/option_table.cc               {OptionId::kWait, "wait", Takes::kPlace, "SECONDS", ==> {OptionId::kWait, "wait", Takes::kChoice, "SECONDS",
h31-help-slash-form-dropped           src/tool/cli/option_table.cc               0, ", /?", {}}, ==> 0, "", {}},
h31-flag-value-ignored                src/tool/cli/options.cc                    if (value) return "option " + QuotedArgument(shown) + " takes no value"; ==> if (false) return "option " + QuotedArgument(shown) + " takes no value";
h31-option-taken-as-value             src/tool/cli/options.cc                    scan.arguments[scan.next].starts_with("--")) ==> scan.arguments[scan.next].starts_with("---"))
h31-single-dash-case-kept             src/tool/cli/options.cc                    return FindIgnoringCase(name.substr(0, name.find('='))); ==> return FindOption(name.substr(0, name.find('=')));
h31-exclude-of-999-refused            src/tool/cli/options.cc                    options.exclude->Count() == kSectorCount) ==> options.exclude->Count() + 1 >= kSectorCount)
h31-torn-ignores-owner                src/tool/journal/undo_table.cc             either(found.owner, before.owner, after.owner) && ==> true &&
h31-dry-undo-named-undone             src/tool/journal/undo_table.cc             true, "undone", "would-undo", ==> true, "undone", "undone",
h31-as-before-exits-1                 src/tool/journal/undo_table.cc             false, 0,⏎     {"already as before" ==> false, 1,⏎     {"already as before"
h31-settling-before-as-expected       src/tool/journal/undo.cc                   settles.before = at.found; ==> settles.before = change.after;
h31-missing-journal-told-as-found     src/tool/journal/undo.cc                   outcome.kind = NothingToUndo{false, journalled.path}; ==> outcome.kind = NothingToUndo{true, journalled.path};
h31-one-byte-write-not-put-back       src/tool/record/record_write_back.cc       if (written > 0) { ==> if (written > 1) {
h31-reservation-refusal-ignored       src/tool/record/record_write_back.cc       if (!reserved.ok() && reserved.fault != IoFault::kNotSupported) ==> if (!reserved.ok() && false)
h31-short-write-reason-lost           src/tool/record/record_write_back.cc       cause.reason = kShortWriteReason; ==> cause.reason = "";
h31-bytes-left-at-end-untold          src/tool/record/record_write_back.cc       aftermath.left_at_end = put_back.left_at_end; ==>
h31-phrase-step-ignored               src/tool/report/fail_phrases.cc            if (phrase.site == site && (!phrase.step || phrase.step == step)) ==> if (phrase.site == site && (!phrase.step || step.has_value()))
h31-untrusted-journal-not-whole-line  src/tool/report/fail_phrases.cc            {places::kJournalUntrusted, std::nullopt, "{journal} {reason}", true}, ==> {places::kJournalUntrusted, std::nullopt, "{journal} {reason}", false},
h31-reserve-named-write-in-json       src/tool/report/report.cc                  if (aftermath.reserving) return "reserve"; ==> if (aftermath.reserving && false) return "reserve";
h31-kept-line-named-left-in-json      src/tool/report/report.cc                  json.AddNumber(aftermath.line_left.kept ? "journal_line_kept" ==> json.AddNumber(aftermath.line_left.kept ? "journal_line_left"
h31-wait-seconds-one-zero-trimmed     src/tool/report/report.cc                  while (digits.back() == '0') digits.pop_back(); ==> if (digits.back() == '0') digits.pop_back();
h31-journal-fault-undo-as-written     src/tool/report/report.cc                  (told.failed.known.undo ? "; nothing was undone" ==> (false ? "; nothing was undone"
h31-overlong-taken-as-whole           src/platform/file_system.h                 return IoFault::kOverlongTransfer; ==> return IoFault::kNone;
h31-overlong-counted-as-none          src/platform/file_system.h                 *done = count;⏎    return IoFault::kOverlongTransfer; ==> *done = 0;⏎    return IoFault::kOverlongTransfer;
h31-undo-line-settles-itself          src/tool/journal/journal_format.cc         const int64_t highest = entry->line > 0 ? entry->line - 1 : INT32_MAX; ==> const int64_t highest = entry->line > 0 ? entry->line : INT32_MAX;
h31-format-told-by-identity           src/tool/journal/journal_format.cc         return has_line ? JournalFormat::kNumbered : kOldestReadFormat; ==> return has_identity ? JournalFormat::kNumbered : kOldestReadFormat;
h31-unnumbered-change-not-numbered    src/tool/journal/change_search.cc          if (search.change->format == JournalFormat::kUnnumbered) ==> if (search.change->format == JournalFormat::kNumbered)
h31-byte-table-takes-unit-separator   src/tool/journal/journal_format.cc         for (std::size_t c = 0x20; c < kinds.size(); ++c) ==> for (std::size_t c = 0x1F; c < kinds.size(); ++c)
h31-short-first-read-taken-whole      src/tool/record/sector_file.h              if (status.ok() && done == count) return count; ==> if (status.ok()) return count;
h31-link-path-relative-as-given       src/tool/trust.cc                          if (!folder.empty() && folder.front() == '/') return JoinPath(folder, name); ==> if (!folder.empty()) return JoinPath(folder, name);
# Closed standard streams, locks the file system refuses, the journal's
# reads, and lines that no run writes.
closed-stream-left-closed             src/platform/standard_streams-posix.cc if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue; ==> if (true) continue;
closed-streams-not-filled             src/tool/main.cc                       if (!ramparo::FillMissingStandardStreams()) { ==> if (false) {
no-record-locks-goes-on               src/tool/record/sector_file.cc                if (!status.ok() && !(rehearses && OnlyTakingTells(status))) ==> if (!status.ok() && status.fault != IoFault::kNotSupported)
dry-run-without-lock-tests-fails      src/tool/record/sector_file.cc                if (!status.ok() && !(rehearses && OnlyTakingTells(status))) ==> if (!status.ok())
journal-dry-run-without-lock-tests-fails src/tool/journal/journal.cc                 if (rehearses_ && OnlyTakingTells(status)) return; ==>
journal-no-record-locks-goes-on       src/tool/journal/journal.cc                    if (status.fault == IoFault::kNotSupported) {⏎    // Unguarded ==> if (false) {⏎    // Unguarded
no-record-locks-told-as-any-lock      src/tool/report/report.cc                           if (!cause.reason.empty()) return NoRecordLocksLine(cause);⏎      return "cannot lock " + RecordIn(cause, aftermath) + why; ==>       return "cannot lock " + RecordIn(cause, aftermath) + why;
errno-without-its-name                src/platform/os_error_faults-posix.cc  RAMPARO_ERRNO(EDEADLK), ==>
errno-named-by-its-last-name          src/platform/os_error_faults-posix.cc  words.name = entry.name;⏎      break; ==> words.name = entry.name;
journal-end-read-failure-ignored      src/tool/journal/journal.cc                    if (!read.ok()) Fail(read, FileStep::kRead, places::kJournalRead);⏎    after_a_cut_line ==> if (!read.ok() && false) Fail(read, FileStep::kRead, places::kJournalRead);⏎    after_a_cut_line
journal-count-read-failure-ignored    src/tool/journal/journal.cc                    !read.ok())⏎    Fail(read, FileStep::kRead, places::kJournalRead);⏎  return ==> !read.ok() && false)⏎    Fail(read, FileStep::kRead, places::kJournalRead);⏎  return
forged-before-taken                   src/tool/journal/journal_format.cc             if (!entry->settles() && entry->before.fighters != 0) ==> if (false)
key-twice-taken                       src/tool/journal/journal_format.cc             if (SeenBefore(seen, key) && !members->repeated_key) ==> if (false)
field-twice-taken                     src/tool/journal/journal_format.cc             if (SeenBefore(seen, key) && !*repeated) *repeated = std::string(key); ==> if (false) *repeated = std::string(key);
# A fresh reviewer's breaks of what the tool heard
h32-sector-again-inverted             src/tool/cli/options.cc                    GivenAgain(read, options.sector == sector, scan); ==> GivenAgain(read, options.sector != sector, scan);
h32-wait-again-longer-taken           src/tool/cli/options.cc                    GivenAgain(read, options.wait == *wait, scan); ==> GivenAgain(read, options.wait <= *wait, scan);
h32-journal-again-same-length-taken   src/tool/cli/options.cc                    GivenAgain(read, options.journal == read.value, scan); ==> GivenAgain(read, options.journal.size() == read.value.size(), scan);
h32-clock-again-taken                 src/tool/cli/options.cc                    GivenAgain(read, ClockValue(*options.clock) == ClockValue(*clock), ==> GivenAgain(read, true || ClockValue(*options.clock) == ClockValue(*clock),
h32-twice-told-as-the-first-twice     src/tool/cli/options.cc                    " and " + PrintableName(read.value); ==> " and " + PrintableName(*first);
h32-directory-again-joined-backwards  src/platform/file_system-posix.cc      return JoinPath(folder, path); ==> return JoinPath(path, folder);
h32-near-miss-value-dropped           src/tool/cli/options.cc                    QuotedArgument(Shown(meant->id) + std::string(ValuePart(argument))) + ==> QuotedArgument(Shown(meant->id) + std::string(ValuePart(argument).substr(0, 0))) +
h32-near-miss-case-only               src/tool/cli/options.cc                    return Unknown(argument, NearestOption(name)); ==> return Unknown(argument, FindIgnoringCase(name));
h32-near-miss-exact-case-lost         src/tool/cli/option_table.cc               if (distance < best) { ==> if (distance < best && distance > 0) {
h32-dash-f-not-a-prefix               src/tool/cli/command_line.cc               return two.size() == 2 && (two[0] == '/' || two[0] == '-') && ==> return two.size() == 2 && two[0] == '/' &&
h32-meant-limit-with-a-dash           src/tool/cli/command_line.cc               PrintableName("/F" + std::string(word.substr(digit))) ==> PrintableName("-F" + std::string(word.substr(digit)))
h32-ignored-rest-one-early            src/tool/cli/command_line.cc               Trimmed(std::string_view(typed).substr(end)); ==> Trimmed(std::string_view(typed).substr(end - 1));
h32-limit-ends-after-three            src/tool/cli/command_line.cc               end = std::min<std::size_t>(6, typed.size()); ==> end = std::min<std::size_t>(5, typed.size());
h32-lone-dash-c-not-told              src/tool/cli/command_line.cc               if (word.size() == 2) return true; ==> if (word.size() == 2) return false;
h32-no-limit-names-fighters-twice     src/tool/run.cc                        " with " +⏎         WrittenWithValue(OptionId::kSector); ==> " with " +⏎         WrittenWithValue(OptionId::kFighters);
h32-notes-not-on-stderr-with-json     src/tool/report/report.cc                  for (const std::string& note : Notes(outcome))⏎    device.WriteStderr( ==> for (const std::string& note : Notes(outcome))⏎    if (!target.json) device.WriteStderr(
h32-list-tab-not-trimmed              src/tool/record/sector_set.cc              const std::size_t first = text.find_first_not_of(" \t"); ==> const std::size_t first = text.find_first_not_of(" ");
h32-list-open-range-not-named         src/tool/record/sector_set.cc              return "the range " + PrintableName(item) + " lacks one of its ends"; ==> return "the range " + PrintableName(item.substr(1)) + " lacks one of its ends";
h32-list-how-to-write-cut             src/tool/cli/options.cc                    " (sector numbers and ranges from 1 to " ==> " (sector numbers from 1 to "
h32-changed-since-found-as-expected   src/tool/report/report.cc                  {"{found}", FieldsText(undone.at.found)}, ==> {"{found}", FieldsText(undone.expected)},
h32-changed-since-dry-restored        src/tool/journal/undo_table.cc             "{expected}); an undo would leave it as it is.", ==> "{restored}); an undo would leave it as it is.",
h32-stderr-line-keeps-its-stop        src/tool/report/report.cc                  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back(); ==>
h32-journal-line-one-dropped          src/tool/report/report.cc                  if (outcome.journal_line != 0)⏎    json.AddNumber("journal_line", outcome.journal_line);⏎  AddCloseJson(placed.close_failure, json); ==> if (outcome.journal_line > 1)⏎    json.AddNumber("journal_line", outcome.journal_line);⏎  AddCloseJson(placed.close_failure, json);
h32-json-lost-without-why             src/tool/report/report.cc                  OsErrorText(DescribeOsError(error)) + "\n"); ==> std::string() + "\n");
h32-survey-portless-told-as-excluded  src/tool/record/survey.cc                  if (!port_seen) surveyed.portless = PortlessFileOf(file, false); ==> if (!port_seen) surveyed.portless = PortlessFileOf(file, excluded != nullptr);
h32-journal-refusal-reason-not-json   src/tool/journal/journal.cc                cause.reason_in_json = true;⏎  Close(); ==> Close();
h32-missing-file-reason-names-file    src/tool/record/sector_file.cc             "there is no twdata.dat (in any letter case) in " + folder; ==> "there is no twdata.dat (in any letter case) in " + JoinPath(folder, wanted);
h32-working-folder-no-handle-68       src/tool/report/file_error_codes.cc        fault != IoFault::kNoMemory && fault != IoFault::kTooManyHandles) ==> fault != IoFault::kNoMemory)
h32-no-memory-as-too-many-files       src/tool/report/file_error_codes.cc        case IoFault::kNoMemory:⏎      return kOutOfMemory; ==> case IoFault::kNoMemory:⏎      return kTooManyFiles;
h32-writer-named-without-the-user     src/platform/link_rule.cc              if (writers.other_owner) return "the user " + names.owner; ==> if (writers.other_owner) return names.owner;
# A fresh reviewer's breaks of seeing and taking back
h33-list-qualifying-off-by-one        src/tool/record/survey.cc                     if (lists) lists->qualifying.push_back(sector); ==> if (lists) lists->qualifying.push_back(sector - 1);
h33-list-always-shown                 src/tool/record/survey.cc                     if (list) lists.emplace(); ==> if (list || true) lists.emplace();
h33-range-pair-lost                   src/tool/report/sector_ranges.cc              if (last > first) item += "-" ==> if (last > first + 1) item += "-"
h33-range-end-one-short               src/tool/report/sector_ranges.cc              item += "-" + std::to_string(sectors[last]); ==> item += "-" + std::to_string(sectors[last - 1]);
h33-json-tied-as-qualifying           src/tool/report/report.cc                     .AddNumbers("tied_sectors", lists.tied); ==> .AddNumbers("tied_sectors", lists.qualifying);
h33-sector-json-qualifies-inverted    src/tool/report/report.cc                     .AddBool("qualifies", shown.bar == SectorBar::kNone); ==> .AddBool("qualifies", shown.bar != SectorBar::kNone);
h33-sector-bar-fighters-wrong-field   src/tool/report/report.cc                     std::to_string(shown.at.found.fighters) + ")"; ==> std::to_string(shown.at.found.owner) + ")";
h33-sector-look-next-record           src/tool/record/survey.cc                     file.ReadSectorRecord(RecordPosition(sector), record); ==> file.ReadSectorRecord(RecordPosition(sector + 1), record);
h33-clock-first-reading-the-count     src/tool/record/draw_times.cc                 read_ = true;⏎  return named_.sectors; ==> read_ = true;⏎  return named_.count.value_or(named_.sectors);
h33-clock-highest-refused             src/tool/record/draw_times.cc                 if (value > highest) return std::nullopt; ==> if (value >= highest) return std::nullopt;
h33-clock-trailing-text-taken         src/tool/record/draw_times.cc                 if (text.size() != 11 || ==> if (text.size() < 11 ||
h33-clock-bad-second-time-taken       src/tool/record/draw_times.cc                 if (!times.count) return std::nullopt; ==> if (false) return std::nullopt;
h33-plan-line-on-real-runs            src/tool/report/report.cc                     placed == nullptr || !placed->dry_run || ==> placed == nullptr || placed->dry_run ||
h33-clock-without-limit-taken         src/tool/cli/options.cc                    if (options.clock && options.tail.empty()) ==> if (false && options.clock && options.tail.empty())
h33-count-seeded-from-first-reading   src/tool/record/placement.cc                  SeedRandom(random, TimeOfDay(count_time)); ==> SeedRandom(random, TimeOfDay(sectors_time));
h33-count-clock-is-the-first          src/tool/journal/journal_format.cc             json.AddText(keys::kCountClock, TimeText(*count)); ==> json.AddText(keys::kCountClock, TimeText(times.sectors));
h33-history-makes-the-journal         src/tool/journal/history.cc            if (!journal.Open(false)) { ==> if (!journal.Open(true)) {
h33-history-count-one-over            src/tool/journal/history.cc            if (static_cast<int>(history.changes.size()) == most) { ==> if (static_cast<int>(history.changes.size()) == most + 1) {
h33-history-stopped-untold            src/tool/journal/history.cc            history.stopped = true; ==> history.stopped = false;
history-settled-words-of-another     src/tool/report/report.cc              change.settled_how->history.settled ==> change.now->history.settled
history-torn-now-named-as-after       src/tool/journal/undo_table.cc             {"undone torn", "torn",⏎ ==> {"undone torn", "as-after",⏎
history-damage-told-as-undos         src/tool/report/report.cc              {"{nothing}", told.failed.known.history ? "nothing was listed" ==> {"{nothing}", false ? "nothing was listed"
history-mend-as-undos                src/tool/report/report.cc              (known.history ? ", then list again" : ", then undo again"); ==> (known.history && false ? ", then list again" : ", then undo again");
history-taken-for-an-undo            src/tool/journal/history.cc            progress.history = true; ==> progress.undo = true;
h33-history-found-not-shown           src/tool/report/report.cc              if (!(change.found == change.after) && !(change.found == change.before)) ==> if (false)
h33-history-json-settled-inverted     src/tool/report/report.cc              .AddBool("settled", change.settled_how != nullptr); ==> .AddBool("settled", change.settled_how == nullptr);
h33-history-missing-journal-exit-0    src/tool/report/outcome.cc             history.journal_found ? int{kExitDone} : int{kExitNoSector} ==> history.journal_found ? int{kExitDone} : int{kExitDone}
h33-undo-all-takes-one                src/tool/cli/options.cc                if (read.value == "all")⏎        steps = 0; ==> if (read.value == "all")⏎        steps = 1;
h33-undo-zero-taken                   src/tool/cli/options.cc                steps = ParseWholeNumber(read.value, 1, kMostUndoSteps); ==> steps = ParseWholeNumber(read.value, 0, kMostUndoSteps);
h33-undo-all-ran-out-exit-1           src/tool/report/outcome.cc             steps.ran_out && steps.asked > 0 ? int{kExitNoSector} ==> steps.ran_out ? int{kExitNoSector}
h33-undo-steps-changed-since-silent   src/tool/report/report.cc              if (step.rule->exit_status != 0) ==> if (false)
h33-undo-dry-steps-all-sectors-overlaid src/tool/journal/undo.cc             if (sector != change.sector) continue; ==> if (sector != change.sector && false) continue;
h33-undo-failed-steps-json-empty      src/tool/report/report.cc              .AddObjects("steps", StepsJson(*steps, outcome)); ==> .AddObjects("steps", std::vector<JsonObject>{});
h33-undo-all-held-whole               src/tool/journal/waiting_settlements.h if (held_.size() < kHeldSettlements || !numbered) { ==> if (true) {
h33-bits-same-line-twice-taken        src/tool/journal/waiting_settlements.h } else if (settlement.undoes <= top_ || ==> } else if (settlement.undoes < top_ ||
# A fresh reviewer's breaks of what steers a run
h30-walk-link-target-rooted-inverted    src/platform/file_system-posix.cc      if (target.front() == '/') { ==> if (target.front() != '/') {
h30-walk-not-a-folder-not-read-as-link  src/platform/file_system-posix.cc      if (error != ELOOP && error != ENOTDIR) return OsErrorStatus(error); ==> if (error != ELOOP) return OsErrorStatus(error);
h30-walk-kernel-loop-taken-as-failure   src/platform/file_system-posix.cc      return error == ELOOP || error == ENOSYS ==> return error == ENOSYS
h30-walk-absolute-from-here             src/platform/file_system-posix.cc      if (path.front() == '/') {⏎      IoStatus status = Root(folder); ==> if (false) {⏎      IoStatus status = Root(folder);
h30-refusal-after-a-hop-at-the-name     src/platform/file_system-posix.cc      !to_a_folder && hops_ == 0}; ==> !to_a_folder};
h30-refusal-names-the-folder-not-link   src/platform/file_system-posix.cc      where.empty() ? "" : JoinPath(where, name), ==> where.empty() ? "" : where,
h30-sticky-others-folder-follows-own    src/platform/link_rule.cc              if (folder.sticky && !folder.other_owner) return LinkRule::kFollowOwnLinks; ==> if (folder.sticky) return LinkRule::kFollowOwnLinks;
h30-procfs-not-a-kernel-file-system     src/platform/file_system-posix.cc      case PROC_SUPER_MAGIC:⏎    case SYSFS_MAGIC: ==> case SYSFS_MAGIC:
h30-birth-time-whole-seconds            src/platform/file_system-posix.cc      static_cast<uint64_t>(extended.stx_btime.tv_sec) * 1000000000u +⏎        extended.stx_btime.tv_nsec; ==> static_cast<uint64_t>(extended.stx_btime.tv_sec) * 1000000000u;
h30-hard-links-not-counted              src/platform/file_system-posix.cc      status.st_nlink = extended.stx_nlink; ==> status.st_nlink = 1;
h30-case-lookup-case-sensitive          src/platform/file_system-posix.cc      if (strcasecmp(entry->d_name, name.c_str()) == 0) ==> if (name == entry->d_name)
h30-null-streams-opened-for-reading     src/platform/standard_streams-posix.cc const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY; ==> const int flags = O_RDONLY;
h30-stderr-left-closed                  src/platform/standard_streams-posix.cc for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) { ==> for (int fd = STDIN_FILENO; fd < STDERR_FILENO; ++fd) {
h30-two-hard-links-trusted              src/platform/link_rule.cc              if (file.links <= 1 || folder.OnlyUsAndRoot()) return true; ==> if (file.links <= 2 || folder.OnlyUsAndRoot()) return true;
h30-hard-link-count-told-one-less       src/platform/link_rule.cc              return "has " + std::to_string(links) + ==> return "has " + std::to_string(links - 1) +
h30-link-cause-at-the-name-as-a-hop     src/tool/trust.cc                      if (refused.link.empty() || refused.at_the_name) { ==> if (refused.link.empty()) {
h30-identity-match-ignores-birth        src/tool/journal/change_search.h       return file == path || (!identity.empty() && id == identity); ==> return file == path || (!identity.empty() && id.starts_with(identity.substr(0, identity.rfind(':'))));
h30-before-with-one-fighter-taken       src/tool/journal/journal_format.cc     if (!entry->settles() && entry->before.fighters != 0) ==> if (!entry->settles() && entry->before.fighters > 1)
h30-key-twice-in-an-object-unplaced     src/tool/journal/journal_format.cc     members->repeated_key = std::move(repeated);⏎        members->repeated_in = object; ==> members->repeated_key = std::move(repeated);
h30-seen-keys-not-kept                  src/tool/journal/journal_format.cc     seen.emplace_back(key);⏎  return false; ==> return false;
h30-journal-case-refused-in-other-folder src/tool/journal/journal.cc           folder.identity == *data.folder) ==> folder.identity != *data.folder)
h30-line-number-read-failure-ignored    src/tool/journal/journal.cc            if (!status.ok()) Fail(status, FileStep::kRead, places::kJournalRead);⏎    if (!more) return after + 1; ==> if (!status.ok() && false) Fail(status, FileStep::kRead, places::kJournalRead);⏎    if (!more) return after + 1;
h30-journal-no-locks-names-the-file     src/tool/journal/journal.cc            cause.reason = NoRecordLocksReason(SplitPath(full_path_).folder); ==> cause.reason = NoRecordLocksReason(full_path_);
h30-json-line-kept-and-left-swapped     src/tool/report/report.cc              json.AddNumber(aftermath.line_left.kept ? "journal_line_kept" ==> json.AddNumber(!aftermath.line_left.kept ? "journal_line_kept"
h30-json-unflushed-put-back-not-failed  src/tool/report/report.cc              if (aftermath.change == ChangeFate::kNotPutBack)⏎    json.AddBool("put_back_failed", true); ==> if (aftermath.change == ChangeFate::kNotPutBack && !aftermath.put_back_unflushed)⏎    json.AddBool("put_back_failed", true);
h30-no-locks-errno-name-dropped         src/tool/report/report.cc              (cause.os_error ? " (" + cause.os_error->name + ")" : std::string()); ==> (false ? " (" + cause.os_error->name + ")" : std::string());
h30-put-back-flush-error-untold         src/tool/report/report.cc              ? ": " + OsErrorText(*aftermath.put_back_flush_error) ==> ? std::string()
h30-unflushed-put-back-record-unread    src/tool/record/record_write_back.cc   if (!back) aftermath.record_now = RecordNow(); ==> if (!back && !put_back.flush_failed) aftermath.record_now = RecordNow();
h30-lock-einval-not-no-locks            src/platform/os_error_faults-posix.cc  ErrnoFault{EINVAL, OsCall::kLock, IoFault::kNotSupported}, ==> ErrnoFault{EINVAL, OsCall::kLock, IoFault::kOther},
h30-case-names-listed-unjoined          src/tool/record/sector_file.cc         if (i > 0) listed += i + 1 == names.size() ? " and " : ", "; ==> if (i > 1) listed += i + 1 == names.size() ? " and " : ", ";
# A fresh reviewer's breaks of lost standard output and the errno names
h34-watch-error-never-kept            src/tool/report/report.h               if (first_error_ == 0) first_error_ = error; ==> if (first_error_ != 0) first_error_ = error;
h34-watch-stdout-console-from-stdin   src/tool/report/report.h               bool StdoutIsConsole() const override { return device_.StdoutIsConsole(); } ==> bool StdoutIsConsole() const override { return device_.StdinIsConsole(); }
h34-watch-screen-only-on-stdout       src/tool/report/report.h               bool HasScreen() const override { return device_.HasScreen(); } ==> bool HasScreen() const override { return device_.StdoutIsConsole(); }
h34-watch-screen-to-stdout            src/tool/report/report.h               device_.WriteScreen(bytes); ==> static_cast<void>(device_.WriteStdout(bytes));
h34-watch-restore-dropped             src/tool/report/report.h               device_.SetEmergencyRestore(bytes); ==> static_cast<void>(bytes);
h34-watch-key-wait-dropped            src/tool/report/report.h               void WaitForKey() override { device_.WaitForKey(); } ==> void WaitForKey() override {}
h34-watch-stderr-to-stdout            src/tool/report/report.h               device_.WriteStderr(bytes); ==> static_cast<void>(device_.WriteStdout(bytes));
h34-lost-json-help-named-json         src/tool/report/report.cc              const char* lost = help      ? "the help" ==> const char* lost = help && !target.json ? "the help"
h34-lost-version-json-inverted        src/tool/report/report.cc              std::holds_alternative<VersionShown>(outcome.kind) && !target.json; ==> std::holds_alternative<VersionShown>(outcome.kind) && target.json;
h34-lost-version-named-help           src/tool/report/report.cc              : version ? "the version" ==> : version ? "the help"
h34-lost-json-named-report            src/tool/report/report.cc              : target.json ? "the JSON result" ==> : target.json ? "the report"
h34-lost-line-unprefixed              src/tool/report/report.cc              std::string("ramparo: ") + lost + ==> std::string(lost) +
h34-lost-line-says-stderr             src/tool/report/report.cc              " was lost: standard output could not be " ==> " was lost: standard error could not be "
h34-lost-line-unended                 src/tool/report/report.cc              OsErrorText(DescribeOsError(error)) + "\n");⏎  if (!help ==> OsErrorText(DescribeOsError(error)));⏎  if (!help
h34-lost-line-without-name            src/tool/report/report.cc              OsErrorText(DescribeOsError(error)) ==> DescribeOsError(error).text
h34-lost-status-is-errno              src/tool/report/report.cc              return ExitStatusFor(⏎      ErrorCodeFor(OsErrorStatus(error).fault, FileStep::kWrite)); ==> return error;
h34-lost-status-as-device-error       src/tool/report/report.cc              ErrorCodeFor(OsErrorStatus(error).fault, FileStep::kWrite) ==> ErrorCodeFor(IoFault::kDeviceError, FileStep::kWrite)
h34-lost-json-version-keeps-status    src/tool/report/report.cc              if (!help && !std::holds_alternative<VersionShown>(outcome.kind)) ==> if (!help && !version)
h34-lost-told-before-json             src/tool/report/report.cc                if (target.json) device.WriteStdout(OutcomeJson(outcome));⏎  return TellLostOutput(outcome, target); ==> const int status = TellLostOutput(outcome, target);⏎  if (target.json) device.WriteStdout(OutcomeJson(outcome));⏎  return status;
h34-lost-told-before-undo-lines       src/tool/report/report.cc                // An undo that leaves the change says why beside its screen.⏎  if (const auto* undone = std::get_if<Undone>(&outcome.kind);⏎      undone != nullptr && undone->rule->exit_status != 0)⏎    device.WriteStderr(AsStderrLine(UndoWords(*undone)));⏎  if (const auto* steps = std::get_if<UndoSteps>(&outcome.kind)) {⏎    for (const Undone& step : steps->steps)⏎      if (step.rule->exit_status != 0)⏎        device.WriteStderr(AsStderrLine(UndoWords(step)));⏎  }⏎  if (const auto* steps = std::get_if<UndoSteps>(&outcome.kind);⏎      steps != nullptr && !target.json) {⏎    for (const Undone& step : steps->steps)⏎      if (step.close_failure)⏎        device.WriteStderr("ramparo: the record was saved, but closing " +⏎                           PrintableName(step.close_failure->cause()->path) +⏎                           " then failed: " + Reason(*step.close_failure) +⏎                           "\n");⏎  }⏎  if (target.json) device.WriteStdout(OutcomeJson(outcome));⏎  return TellLostOutput(outcome, target); ==>   if (target.json) device.WriteStdout(OutcomeJson(outcome));⏎  const int status = TellLostOutput(outcome, target);⏎  // An undo that leaves the change says why beside its screen.⏎  if (const auto* undone = std::get_if<Undone>(&outcome.kind);⏎      undone != nullptr && undone->rule->exit_status != 0)⏎    device.WriteStderr(AsStderrLine(UndoWords(*undone)));⏎  if (const auto* steps = std::get_if<UndoSteps>(&outcome.kind)) {⏎    for (const Undone& step : steps->steps)⏎      if (step.rule->exit_status != 0)⏎        device.WriteStderr(AsStderrLine(UndoWords(step)));⏎  }⏎  if (const auto* steps = std::get_if<UndoSteps>(&outcome.kind);⏎      steps != nullptr && !target.json) {⏎    for (const Undone& step : steps->steps)⏎      if (step.close_failure)⏎        device.WriteStderr("ramparo: the record was saved, but closing " +⏎                           PrintableName(step.close_failure->cause()->path) +⏎                           " then failed: " + Reason(*step.close_failure) +⏎                           "\n");⏎  }⏎  return status;
h34-help-dropped-with-json            src/tool/report/report.cc                  device.WriteStdout(UsageText()); ==>     if (!target.json) device.WriteStdout(UsageText());
h34-version-text-with-json            src/tool/report/report.cc              if (!target.json) device.WriteStdout(VersionText()); ==> device.WriteStdout(VersionText());
h34-no87-echo-on-stderr               src/tool/run.cc                        platform.console.WriteStdout(line); ==> platform.console.WriteStderr(line);
h34-errno-name-cut-at-14              src/platform/os_error_faults-posix.cc  words.name = entry.name; ==> words.name.assign(entry.name, strnlen(entry.name, sizeof entry.name - 2));
h34-errno-enospc-unnamed              src/platform/os_error_faults-posix.cc      RAMPARO_ERRNO(ENOSPC),⏎ ==>
h34-errno-epipe-misnamed              src/platform/os_error_faults-posix.cc  RAMPARO_ERRNO(EPIPE), ==> ErrnoName{EPIPE, "ESPIPE"},
h34-errno-alias-wins                  src/platform/os_error_faults-posix.cc  RAMPARO_ERRNO(EAGAIN), ==> RAMPARO_ERRNO(EWOULDBLOCK),⏎    RAMPARO_ERRNO(EAGAIN),
h34-errno-text-of-errno               src/platform/os_error_faults-posix.cc  words.text = strerror(error); ==> words.text = strerror(errno);
h34-errno-guard-misspelt              src/platform/os_error_faults-posix.cc  #ifdef EREMOTEIO ==> #ifdef EREMOTE_IO
h34-errno-unknown-bare-number         src/platform/os_error_faults-posix.cc  words.name = "errno " + std::to_string(error); ==> words.name = std::to_string(error);
# A fresh reviewer's breaks of the damage, the letter case, the history's words and the undo's journal line
h34b-damage-exit-57                       src/tool/journal/change_search.cc   RaiseRunTimeError(kPathFileAccessError, places::kJournalDamaged, ==> RaiseRunTimeError(kDeviceIoError, places::kJournalDamaged,
h34b-damage-problem-dropped               src/tool/journal/change_search.cc   progress.journal_damage = std::move(damage); ==> progress.journal_damage = JournalDamage{damage.line, std::string()};
h34b-port-mismatch-portless-taken         src/tool/journal/change_search.cc   if (change.port == port_number) return std::nullopt; ==> if (change.port == port_number || port_number == 0) return std::nullopt;
h34b-port-words-portnumber-as-port        src/tool/journal/change_search.cc   "'s PortNumber is " + std::to_string(port_number) ==> "'s PortNumber is " + std::to_string(change.port)
h34b-undo-port-unchecked                  src/tool/journal/undo.cc            PortMismatch(change, record.PortNumber())) ==> PortMismatch(change, change.port))
h34b-history-port-unchecked               src/tool/journal/history.cc         PortMismatch(change, record.PortNumber())) { ==> PortMismatch(change, change.port)) {
h34b-history-port-damage-entry-line       src/tool/journal/history.cc         damage->line = listed.line; ==>
h34b-history-damage-skipped               src/tool/journal/history.cc         if (read.kind == LineOfFile::Kind::kDamaged)⏎      FailDamaged(listing, journal.LineNumberAt(read.offset), read.problem); ==> if (read.kind == LineOfFile::Kind::kDamaged) continue;
h34b-lowered-keeps-capital-a              src/runtime/ascii_case.h            if (c >= 'A' && c <= 'Z') ==> if (c > 'A' && c <= 'Z')
h34b-equal-ignoring-case-length-only      src/runtime/ascii_case.h            return a.size() == b.size() && AsciiLowered(a) == AsciiLowered(b); ==> return a.size() == b.size();
h34b-help-forms-case-kept                 src/tool/cli/options.cc             const std::string lower = AsciiLowered(argument); ==> const std::string lower(argument);
h34b-help-form-dash-help-missing          src/tool/cli/options.cc             {"/?", "-?", "/h", "-h", "/help", "-help"} ==> {"/?", "-?", "/h", "-h", "/help"}
h34b-near-miss-case-an-edit               src/tool/cli/option_table.cc        const std::string lower = AsciiLowered(name); ==> const std::string lower(name);
h34b-slip-long-name-case-kept             src/tool/cli/option_table.cc        return FindOption(AsciiLowered(name)); ==> return FindOption(name);
h34b-journal-case-exact-name              src/tool/journal/journal.cc         EqualIgnoringAsciiCase(given.name, kSectorFileName) ==> given.name == kSectorFileName
h34b-journal-case-bare-name-unchecked     src/tool/journal/journal.cc         given.folder.empty() ? "." : given.folder, ==> given.folder,
h34b-history-as-before-settled-hyphened   src/tool/journal/undo_table.cc      {"already as before", "as-before", ==> {"already-as-before", "as-before",
h34b-history-changed-since-now-result     src/tool/journal/undo_table.cc      {"changed since", "changed-since", ==> {"changed since", "not-undone",
h34b-history-as-after-words-as-before     src/tool/journal/undo_table.cc      {"undone", "as-after", "its record is as after it: an undo puts it back"} ==> {"undone", "as-after", "its record is as before it: an undo puts it back"}
h34b-history-changed-since-words-put-back src/tool/journal/undo_table.cc      "its record has changed since: an undo leaves it" ==> "its record has changed since: an undo puts it back"
h34b-history-json-how-as-words            src/tool/report/report.cc           .AddText("how", change.settled_how->result); ==> .AddText("how", change.settled_how->history.settled);
h34b-history-json-now-as-result           src/tool/report/report.cc           item.AddText("now", change.now->history.now) ==> item.AddText("now", change.now->result)
h34b-history-screen-now-json-name         src/tool/report/report.cc           + change.now->history.now_words; ==> + change.now->history.now;
h34b-undo-journal-line-the-undone         src/tool/journal/undo.cc            undone.journal_line = journal.appended_line(); ==> undone.journal_line = change.line;
h34b-undo-journal-line-only-put-back      src/tool/journal/undo.cc            undone.journal_line = journal.appended_line(); ==> if (rule.puts_back) undone.journal_line = journal.appended_line();
h34b-dry-undo-journal-line-zero-told      src/tool/report/report.cc           if (undone.journal_line != 0)⏎    json.AddNumber("journal_line", undone.journal_line); ==> json.AddNumber("journal_line", undone.journal_line);
h34b-history-faults-told-as-undos         src/tool/report/report.cc           (told.failed.known.undo ? "; nothing was undone" ==> (told.failed.known.undo || told.failed.known.history ? "; nothing was undone"
h34b-screen-mend-as-undos                 src/tool/report/report.cc           MendAdvice(*damage, failed.known) + ".", true); ==> MendAdvice(*damage, Progress{}) + ".", true);
h34b-stderr-mend-as-undos                 src/tool/report/report.cc           {"{mend}", damage ? MendAdvice(*damage, told.failed.known) : ""} ==> {"{mend}", damage ? MendAdvice(*damage, Progress{}) : ""}
h34b-damage-nothing-dropped               src/tool/report/fail_phrases.cc     "{damage}; {nothing}; {mend}", true}, ==> "{damage}; {mend}", true},
# A fresh reviewer's 30 breaks of what steers a run, what it heard, and the looks before a change (h35).
h35-null-stream-closed-again           src/platform/standard_streams-posix.cc   if (opened != fd) { ==> if (opened == fd) {
h35-folder-walk-follows-links          src/platform/file_system-posix.cc        if (const int fd = OpenFolder(folder->fd(), name.c_str(), O_NOFOLLOW); ==> if (const int fd = OpenFolder(folder->fd(), name.c_str(), 0);
h35-hard-links-judged-by-file          src/tool/trust.cc                        if (HardLinksTrusted(file, folder.writers)) return std::nullopt; ==> if (HardLinksTrusted(file, file.writers)) return std::nullopt;
h35-repeat-in-fields-ignored           src/tool/journal/journal_format.cc       if (repeated && !members->repeated_key) { ==> if (repeated && members->repeated_key) {
h35-put-back-fields-unflushed          src/tool/record/record_write_back.cc     PutBackResult put_back{PutBack(kFighterFieldsBegin, kFighterFieldsSize)};⏎  FlushPutBack(put_back); ==> PutBackResult put_back{PutBack(kFighterFieldsBegin, kFighterFieldsSize)};
h35-cut-back-error-unnamed             src/tool/journal/journal.cc              if (status.os_error != 0) left.error = DescribeOsError(status.os_error); ==> left.error = std::nullopt;
h35-journal-read-errno-dropped         src/tool/journal/change_search.cc        FileFailureCause(FileStep::kRead, journal.full_path(), status.os_error)); ==> FileFailureCause(FileStep::kRead, journal.full_path()));
h35-no-locks-names-the-file            src/tool/record/sector_file.cc           NoRecordLocksReason(file_system_.FullPath(options_.directory, "")); ==> NoRecordLocksReason(FullPath());
h35-enolck-unnamed                     src/platform/os_error_faults-posix.cc    RAMPARO_ERRNO(ENOLCK),⏎    RAMPARO_ERRNO(ENOSYS), ==> RAMPARO_ERRNO(ENOSYS),
h35-many-cases-first-name-repeated     src/tool/record/sector_file.cc           listed += PrintableName(names[i]); ==> listed += PrintableName(names[0]);
h35-undo-count-twice-first-wins        src/tool/cli/options.cc                  if (again) return GivenAgain(read, options.undo_steps == steps, scan); ==> if (again) return std::nullopt;
h35-history-count-twice-first-wins     src/tool/cli/options.cc                  if (again) return GivenAgain(read, options.history == count, scan); ==> if (again) return std::nullopt;
h35-lowercase-c-note-inverted          src/tool/cli/command_line.cc             return !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '&' || ==> return ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '&' ||
h35-prefix-apart-needs-three-words     src/tool/cli/command_line.cc             if (words.size() < 2 || !IsPrefix(words[0])) return std::nullopt; ==> if (words.size() < 3 || !IsPrefix(words[0])) return std::nullopt;
h35-near-miss-substitution-costs-two   src/tool/cli/option_table.cc             last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)}); ==> last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 2)});
h35-changed-since-found-expected-swapped src/tool/journal/undo_table.cc         "Sector {sector} has changed since that run (found {found}; expected "⏎     "{expected}); nothing was undone. ==> "Sector {sector} has changed since that run (found {expected}; expected "⏎     "{found}); nothing was undone.
h35-size-thousands-off-by-one          src/tool/report/report.cc                for (std::size_t at = digits.size(); at > first + 3; at -= 3) ==> for (std::size_t at = digits.size(); at > first + 2; at -= 3)
h35-socket-reason-not-in-json          src/tool/record/sector_file.cc           cause.reason = kNotRegularReason;⏎    cause.reason_in_json = true; ==> cause.reason = kNotRegularReason;
h35-missing-file-reason-not-in-json    src/tool/record/sector_file.cc           cause.reason_in_json = true;⏎  RaiseRunTimeError(ErrorCodeFor(IoFault::kNotFound, FileStep::kOpen), ==> RaiseRunTimeError(ErrorCodeFor(IoFault::kNotFound, FileStep::kOpen),
h35-enfile-unmapped                    src/platform/os_error_faults-posix.cc    ErrnoFault{EMFILE, OsCall::kAny, IoFault::kTooManyHandles},⏎    ErrnoFault{ENFILE, OsCall::kAny, IoFault::kTooManyHandles}, ==> ErrnoFault{EMFILE, OsCall::kAny, IoFault::kTooManyHandles},
h35-group-named-by-owner               src/platform/link_rule.cc                if (writers.group) return "the group " + names.group; ==> if (writers.group) return "the group " + names.owner;
h35-survey-list-none-dropped           src/tool/report/sector_ranges.cc         if (items.empty()) return {std::string(indent) + "none"}; ==> if (items.empty()) return {};
h35-sector-shown-json-mode-is-owner    src/tool/report/report.cc                .AddNumber(keys::kMode, shown.at.found.mode) ==> .AddNumber(keys::kMode, shown.at.found.owner)
h35-journal-clock-only-with-limit      src/tool/journal/journal_format.cc       if (entry.draw_times) AddDrawTimes(*entry.draw_times, json); ==> if (entry.limit && entry.draw_times) AddDrawTimes(*entry.draw_times, json);
h35-plan-clock-first-time-twice        src/tool/record/draw_times.cc            value += "," + TimeText(*count); ==> value += "," + TimeText(times.sectors);
h35-history-next-on-every-unsettled    src/tool/report/report.cc                const bool next = change.settled_how == nullptr && !next_found; ==> const bool next = change.settled_how == nullptr;
h35-history-settled-by-key             src/tool/report/report.cc                item.AddNumber("settled_by", change.settled_by) ==> item.AddNumber("settled_line", change.settled_by)
h35-undo-steps-would-be-swapped        src/tool/report/report.cc                (steps.dry_run ? " would be taken" : " taken") ==> (steps.dry_run ? " taken" : " would be taken")
h35-undo-steps-asked-all-as-zero       src/tool/report/report.cc                if (steps.asked > 0)⏎    json.AddNumber("asked", steps.asked); ==> if (steps.asked >= 0)⏎    json.AddNumber("asked", steps.asked);
h35-stdout-errno-lost                  src/platform/console_device-posix.cc     if (written < 0) error = errno; ==> if (written < 0) error = EIO;
# A fresh reviewer's 30 breaks of the lighter house and of what the tool steers, hears and shows (h36).
h36-list-goes-with-sector             src/tool/cli/option_table.cc                  constexpr OptionId kNotWithList[] = {OptionId::kSector}; ==> constexpr OptionId kNotWithList[] = {OptionId::kExclude};
h36-history-goes-with-dry-run         src/tool/cli/option_table.cc                  OptionId::kSurvey,  OptionId::kUndo,   OptionId::kDryRun}; ==> OptionId::kSurvey,  OptionId::kUndo};
h36-help-hides-optional-value         src/tool/cli/option_table.cc                  ? Shown(row.id) + "[=" + std::string(row.value) + "]" ==> ? WrittenWithValue(row.id)
h36-changed-since-no-expected         src/tool/journal/undo_table.cc                true, 1,⏎     {"changed since" ==> false, 1,⏎     {"changed since"
h36-journal-not-regular-whole         src/tool/report/fail_phrases.cc               "cannot use {journal}: it is not a regular file", false}, ==> "cannot use {journal}: it is not a regular file", true},
h36-overlong-reason-dropped           src/tool/record/sector_file.cc                if (status.fault == IoFault::kOverlongTransfer)⏎    cause.reason = kOverlongReason; ==> // The OS's words say why.
h36-failed-write-told-as-reserve      src/tool/record/record_write_back.cc          aftermath.reserving = failed.step == ChangeStep::kReserve; ==> aftermath.reserving = failed.step != ChangeStep::kFlush;
h36-line-zero-numbered                src/tool/journal/journal_format.cc            if (!InRange(members.line, 1, INT32_MAX)) ==> if (!InRange(members.line, 0, INT32_MAX))
h36-walk-link-on-way-refused          src/platform/file_system-posix.cc             return error == ELOOP || error == ENOSYS || error == EPERM || ==> return error == ENOSYS || error == EPERM ||
h36-link-judged-by-its-owner          src/platform/file_system-posix.cc             const Writers writers = WritersOf(held.st_uid, held.st_gid, held.st_mode); ==> const Writers writers = WritersOf(entry.st_uid, entry.st_gid, held.st_mode);
h36-hard-links-unchecked-at-open      src/tool/record/sector_file.cc                RefuseHardLinks(status, {}); ==> // The write looks at its links.
h36-birth-time-never-taken            src/platform/file_system-posix.cc             if ((extended.stx_mask & STATX_BTIME) != 0 && extended.stx_btime.tv_sec > 0) ==> if ((extended.stx_mask & STATX_BTIME) == 0 && extended.stx_btime.tv_sec > 0)
h36-names-in-many-cases-exit-70       src/tool/record/sector_file.cc                RaiseRunTimeError(kPathFileAccessError, places::kSectorFileNamedTwice, ==> RaiseRunTimeError(kPermissionDenied, places::kSectorFileNamedTwice,
h36-kernel-statfs-inverted            src/platform/file_system-posix.cc             fstatfs(fd, &volume) == 0 && IsKernelFileSystem(volume.f_type); ==> fstatfs(fd, &volume) != 0 && IsKernelFileSystem(volume.f_type);
h36-line-left-told-kept               src/tool/report/report.cc                     : "journal_line_left", ==> : "journal_line_kept",
h36-enolck-as-other                   src/platform/os_error_faults-posix.cc         ErrnoFault{ENOLCK, OsCall::kLock, IoFault::kNotSupported}, ==> ErrnoFault{ENOLCK, OsCall::kLock, IoFault::kOther},
h36-dir-not-relative                  src/tool/cli/options.cc                       options.directory =⏎          PathFrom(options.directory, std::string(read.value)); ==> options.directory = std::string(read.value);
h36-given-twice-order-swapped         src/tool/cli/options.cc                       " is given twice, as " + PrintableName(*first) +⏎         " and " + PrintableName(read.value); ==> " is given twice, as " + PrintableName(read.value) +⏎         " and " + PrintableName(*first);
h36-hint-takes-sign-before-limit      src/tool/cli/command_line.cc                  if (digit != std::string_view::npos && digit >= 3 && ==> if (digit != std::string_view::npos && digit >= 2 &&
h36-list-trailing-tab-kept            src/tool/record/sector_set.cc                 return text.substr(first, text.find_last_not_of(" \t") - first + 1); ==> return text.substr(first, text.find_last_not_of(' ') - first + 1);
h36-too-short-wording                 src/tool/report/report.cc                     " bytes, too short to hold any sector's record; is it the game's " ==> " bytes, too short to hold sector 1's record; is it the game's "
h36-cause-reason-key                  src/tool/report/report.cc                     if (cause->reason_in_json) words.AddText("reason", cause->reason); ==> if (cause->reason_in_json) words.AddText("why", cause->reason);
h36-enomem-as-other                   src/platform/os_error_faults-posix.cc         ErrnoFault{ENOMEM, OsCall::kAny, IoFault::kNoMemory}, ==> ErrnoFault{ENOMEM, OsCall::kAny, IoFault::kOther},
h36-qualifying-list-key               src/tool/report/report.cc                     json.AddNumbers("qualifying_sectors", lists.qualifying) ==> json.AddNumbers("qualifying", lists.qualifying)
h36-sector-mode-as-owner              src/tool/report/report.cc                     .AddNumber(keys::kMode, shown.at.found.mode)⏎      .AddBool ==> .AddNumber(keys::kMode, shown.at.found.owner)⏎      .AddBool
h36-same-time-ignores-hundredths      src/tool/record/draw_times.cc                 return a.hour == b.hour && a.minute == b.minute && a.second == b.second &&⏎         a.hundredth == b.hundredth; ==> return a.hour == b.hour && a.minute == b.minute && a.second == b.second;
h36-plan-clock-on-real-run            src/tool/report/report.cc                     if (placed == nullptr || !placed->dry_run || !outcome.draw_times || ==> if (placed == nullptr || !outcome.draw_times ||
h36-history-next-oldest               src/tool/report/report.cc                     for (std::size_t i = count; i-- > 0;) ==> for (std::size_t i = 0; i < count; ++i)
h36-undo-all-ran-out-exits-1          src/tool/report/outcome.cc                    int status = steps.ran_out && steps.asked > 0 ? int{kExitNoSector} ==> int status = steps.ran_out ? int{kExitNoSector}
h36-failed-step-number                src/tool/report/report.cc                     return "; it was step " + std::to_string(done + 1) + ", and the " + ==> return "; it was step " + std::to_string(done) + ", and the " +

# A fresh reviewer's 30 breaks across the four issues (h37).
h37-eopnotsupp-lock-as-other-fault    src/platform/os_error_faults-posix.cc   ErrnoFault{EOPNOTSUPP, OsCall::kLock, IoFault::kNotSupported},⏎ ==>
h37-fortieth-link-refused             src/platform/file_system-posix.cc       if (++hops_ > kHopLimit) return OsErrorStatus(ELOOP); ==> if (++hops_ >= kHopLimit) return OsErrorStatus(ELOOP);
h37-case-names-advice-words           src/tool/record/sector_file.cc          ", each twdata.dat in another letter case; rename all but " ==> ", each twdata.dat in another letter case; rename all of them but "
h37-hard-links-only-at-write          src/tool/record/sector_file.cc          RefuseHardLinks(status, {});⏎ ==>
h37-put-back-flush-errno-untold       src/tool/record/record_write_back.cc    if (put_back.flush_failed->os_error != 0) ==> if (put_back.flush_failed->os_error == 0)
h37-link-on-way-says-file             src/platform/link_rule.cc               to_a_folder ? "replace the link with the folder" ==> to_a_folder ? "replace the link with the file"
h37-repeat-in-object-unnamed          src/tool/journal/journal_format.cc      : "its \"" + members.repeated_in + "\" gives \"") + ==> : "it gives \"") +
h37-case-journal-here-taken           src/tool/journal/journal.cc             file_system_.GetPathStatus(given.folder.empty() ? "." : given.folder, ==> file_system_.GetPathStatus(given.folder,
h37-help-short-form-joined            src/tool/cli/option_table.cc            forms.push_back(letter + " " + std::string(row.value) + ", " + letter + ==> forms.push_back(letter + std::string(row.value) + ", " + letter +
h37-undo-goes-with-survey             src/tool/cli/option_table.cc            OptionId::kFighters, OptionId::kSurvey}; ==> OptionId::kFighters};
h37-dry-missing-folder-says-open      src/tool/report/fail_phrases.cc         {places::kJournalFolder, std::nullopt, "cannot create {journal}: {why}", ==> {places::kJournalFolder, std::nullopt, "cannot open {journal}: {why}",
h37-dry-undo-put-back-as              src/tool/journal/undo_table.cc          "Sector {sector}: fighters, owner and mode would be put back to " ==> "Sector {sector}: fighters, owner and mode would be put back as "
h37-short-write-as-device-error       src/tool/report/file_error_codes.cc     if (status.ok() && done != count) return IoStatus(IoFault::kNoSpace); ==> if (status.ok() && done != count) return IoStatus(IoFault::kDeviceError);
h37-changed-since-json-no-expected    src/tool/journal/undo_table.cc          true, 1, ==> false, 1,
h37-line-end-scan-looks-for-cr        src/tool/journal/lines_from_the_end.cc  constexpr uint64_t kLineEnds = kOnes * '\n'; ==> constexpr uint64_t kLineEnds = kOnes * '\r';
h37-near-miss-case-alone              src/tool/cli/options.cc                 if (row == nullptr) return Unknown(argument, NearestOption(name)); ==> if (row == nullptr) return Unknown(argument, FindIgnoringCase(name));
h37-given-twice-values-swapped        src/tool/cli/options.cc                 PrintableName(*first) +⏎         " and " + PrintableName(read.value); ==> PrintableName(read.value) +⏎         " and " + PrintableName(*first);
h37-exclude-blank-in-range-refused    src/tool/record/sector_set.cc           text = Trimmed(text);⏎ ==>
h37-no-limit-ways-swapped             src/tool/run.cc                         WrittenWithValue(OptionId::kFighters) + " with " +⏎         WrittenWithValue(OptionId::kSector); ==> WrittenWithValue(OptionId::kSector) + " with " +⏎         WrittenWithValue(OptionId::kFighters);
h37-limit-taken-says-given            src/tool/run.cc                         "no limit was left: option '" + options.took_next + "' took " + ==> "no limit was given: option '" + options.took_next + "' took " +
h37-no-prefix-note-second-char        src/tool/cli/command_line.cc            " does not begin with /F; read from its third " ==> " does not begin with /F; read from its second "
h37-portless-run-not-excluded         src/tool/record/placement.cc            none.portless = PortlessFileOf(file, choices.excluded != nullptr); ==> none.portless = PortlessFileOf(file, false);
h37-enfile-not-too-many-files         src/platform/os_error_faults-posix.cc   ErrnoFault{ENFILE, OsCall::kAny, IoFault::kTooManyHandles},⏎ ==>
h37-clock-hour-24-taken               src/tool/record/draw_times.cc           const std::optional<int> hour = TwoDigits(text, 0, 23); ==> const std::optional<int> hour = TwoDigits(text, 0, 24);
h37-clock-without-dot-taken           src/tool/record/draw_times.cc           if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') ==> if (text.size() != 11 || text[2] != ':' || text[5] != ':')
h37-list-pair-loses-second            src/tool/report/sector_ranges.cc        if (last > first) item += "-" + std::to_string(sectors[last]); ==> if (last > first + 1) item += "-" + std::to_string(sectors[last]);
h37-history-none-left-swapped         src/tool/report/report.cc               : (next_found ? "." : "; none is left to undo.")), ==> : (next_found ? "; none is left to undo." : ".")),
h37-steps-dry-result-as-real          src/tool/report/report.cc               step.dry_run ? step.rule->dry_result : step.rule->result); ==> step.rule->result);
h37-sector-bar-left-out-word          src/tool/report/report.cc               return "kept out by --exclude"; ==> return "left out by --exclude";
h37-history-torn-word-hyphen          src/tool/journal/undo_table.cc          {"undone torn", "torn", ==> {"undone-torn", "torn",
TABLE
}

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
}

# Fills the arrays names, files, olds and news from the table.
names=() files=() olds=() news=()
read_table() {
  local line name file rest old new
  while IFS= read -r line; do
    [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
    read -r name file rest <<<"$line"
    if [[ $rest != *'==>'* || ${rest#*==>} == *'==>'* ]]; then
      echo "mutants.sh: '$name' needs exactly one '==>'" >&2
      exit 2
    fi
    old=${rest%%==>*}
    new=${rest#*==>}
    # Trimmed at both ends; a ⏎ is a line end.
    old=${old%"${old##*[![:space:]]}"}
    new=${new#"${new%%[![:space:]]*}"}
    names+=("$name")
    files+=("$file")
    olds+=("${old//⏎/$'\n'}")
    news+=("${new//⏎/$'\n'}")
  done < <(mutation_table)
}

# Replaces the one occurrence of MUTANT_OLD in file $1 by MUTANT_NEW; exit
# status 3, and the count on standard output, when it is not exactly one.
apply_mutation() {
  perl -e '
    my ($path) = @ARGV;
    my ($old, $new) = @ENV{qw(MUTANT_OLD MUTANT_NEW)};
    open(my $in, "<", $path) or die "$path: $!";
    my $text = do { local $/; <$in> };
    close($in);
    my $count = () = $text =~ /\Q$old\E/g;
    if ($count != 1) { print "$count\n"; exit 3 }
    $text =~ s/\Q$old\E/$new/;
    open(my $out, ">", $path) or die "$path: $!";
    print $out $text;
    close($out) or die "$path: $!";
  ' "$1"
}

# In braces, so that bash reads the rest whole before running it: an edit
# of this file during a run cannot change what the run does.
{
pattern=
case ${1:-} in
  -h | --help) usage; exit 0 ;;
  --list)
    read_table
    for i in "${!names[@]}"; do
      printf '%s  (%s)\n    %s\n => %s\n' "${names[$i]}" "${files[$i]}" \
        "${olds[$i]//$'\n'/⏎}" "${news[$i]//$'\n'/⏎}"
    done
    exit 0
    ;;
  -*) echo "usage: $0 [--list | PATTERN]" >&2; exit 2 ;;
  *) pattern=${1:-} ;;
esac
[ $# -le 1 ] || { echo "usage: $0 [--list | PATTERN]" >&2; exit 2; }

read_table
selected=()
for i in "${!names[@]}"; do
  [[ -z $pattern || ${names[$i]} =~ $pattern ]] && selected+=("$i")
done
if [ ${#selected[@]} -eq 0 ]; then
  echo "mutants.sh: no mutation's name matches '$pattern' (see --list)" >&2
  exit 2
fi

top=$(cd "$(dirname "$0")/.." && pwd)
revision=$(git -C "$top" rev-parse HEAD)
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  echo "mutants.sh: uncommitted changes are not tested; testing HEAD only"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ramparo-mutants-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
clone=$scratch/ramparo
git clone --quiet --no-checkout "$top" "$clone"
git -C "$clone" fetch --quiet "$top" HEAD
git -C "$clone" checkout --quiet --detach FETCH_HEAD
echo "Testing ${#selected[@]} mutations of $(git -C "$clone" log -1 --format='%h %s' "$revision")"

jobs=$(nproc 2>/dev/null || echo 2)
build() {
  cmake --build "$clone/build" -j "$jobs" >"$1" 2>&1
}
run_tests() {
  ctest --test-dir "$clone/build" -j "$jobs" --timeout 600 >"$1" 2>&1
}
log=$scratch/log
if ! cmake -S "$clone" -B "$clone/build" -DRAMPARO_WERROR=ON \
       -DRAMPARO_REQUIRE_TESTS=ON >"$log" 2>&1 || ! build "$log"; then
  tail -n 20 "$log" >&2
  echo "mutants.sh: the clone does not build (tools/run_tests.sh installs" \
       "the test packages as root)" >&2
  exit 2
fi
# Unless the tests pass unbroken, every mutation would look caught.
if ! run_tests "$log"; then
  grep -E '^[[:space:]]*[0-9]+ - ' "$log" >&2 || tail -n 20 "$log" >&2
  echo "mutants.sh: the tests fail with no mutation applied" >&2
  exit 2
fi

started=$SECONDS
survived=() unbuilt=() stale=()
killed=0
for i in "${selected[@]}"; do
  name=${names[$i]} file=${files[$i]}
  t=$SECONDS
  if [ ! -f "$clone/$file" ]; then
    printf '%-9s %s (there is no %s)\n' stale "$name" "$file"
    stale+=("$name")
    continue
  fi
  if ! count=$(MUTANT_OLD=${olds[$i]} MUTANT_NEW=${news[$i]} \
                 apply_mutation "$clone/$file"); then
    printf '%-9s %s (its old text is found %s times in %s)\n' stale "$name" \
      "$count" "$file"
    stale+=("$name")
    continue
  fi
  if git -C "$clone" diff --quiet -- "$file"; then
    printf '%-9s %s (it leaves %s as it was)\n' stale "$name" "$file"
    stale+=("$name")
    continue
  fi
  if ! build "$log"; then
    verdict="no build"
    message=$(grep -m1 'error:' "$log" || echo 'no error line')
    unbuilt+=("$name: ${message//"$clone/"/}")
  elif run_tests "$log"; then
    verdict=SURVIVED
    survived+=("$name")
  else
    verdict=killed
    killed=$((killed + 1))
  fi
  git -C "$clone" checkout --quiet -- "$file"
  printf '%-9s %s (%d s)\n' "$verdict" "$name" $((SECONDS - t))
done

echo
echo "${#selected[@]} mutations in $((SECONDS - started)) s: $killed caught" \
     "by a test, ${#unbuilt[@]} not built, ${#stale[@]} stale," \
     "${#survived[@]} survived"
if [ ${#unbuilt[@]} -gt 0 ]; then
  echo "Do not build (counted as caught; an error, a warning or a" \
       "static_assert stopped them):"
  printf '  %s\n' "${unbuilt[@]}"
fi
if [ ${#stale[@]} -gt 0 ]; then
  echo "Stale (the table needs updating):"
  printf '  %s\n' "${stale[@]}"
fi
if [ ${#survived[@]} -gt 0 ]; then
  echo "Survived (no test caught them):"
  printf '  %s\n' "${survived[@]}"
  exit 1
fi
exit 0
}
