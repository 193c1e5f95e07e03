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
json-close-error-dropped              src/tool/report.cc                     json.AddObject("close_error", ErrorJson(*outcome.close_failure));⏎  return json.Text() + "\n";⏎} ==> {}⏎  return json.Text() + "\n";⏎}
undo-close-error-dropped              src/tool/report.cc                     json.AddObject("close_error", ErrorJson(*outcome.close_failure));⏎      return ==> {}⏎      return
tied-ignores-mode                     src/tool/sector_record.h               return record.FighterMode() == 1 && ==> return
survey-qualifying-also-tied           src/tool/survey.cc                     else if (TiedToOwnPort(record)) ==> if (TiedToOwnPort(record))
case-match-takes-largest              src/platform/file_system-posix.cc      *found > entry->d_name ==> *found < entry->d_name
json-quote-unescaped                  src/tool/json_text.cc                  out += "\\\""; ==> out += "\"";
write-back-regular-unchecked          src/tool/sector_file.cc                if (!status.regular)⏎ ==> if (false)⏎
lock-one-byte-late                    src/tool/sector_file.cc                file_system_.TryLockRange(handle_, offset, length, ==> file_system_.TryLockRange(handle_, offset + 1, length,
lock-test-one-byte-late               src/tool/sector_file.cc                file_system_.TestLockRange(handle_, offset, length, ==> file_system_.TestLockRange(handle_, offset + 1, length,
lock-one-byte-long                    src/tool/sector_file.cc                const auto length = static_cast<int64_t>(kRecordSize); ==> const auto length = static_cast<int64_t>(1);
put-back-after-flush-unflushed        src/tool/record_write_back.cc          Fail({ChangeStep::kFlush, sync, PutBackFields()}); ==> Fail({ChangeStep::kFlush, sync, PutBackResult{PutBack(kFighterFieldsBegin, kFighterFieldsSize)}});
put-back-after-short-write-unflushed  src/tool/record_write_back.cc          put_back = PutBackResult{PutBack(kFighterFieldsBegin, written)};⏎      FlushPutBack(); ==> put_back = PutBackResult{PutBack(kFighterFieldsBegin, written)};
undo-unflushed                        src/tool/record_write_back.cc          put_back.whole = put_back.whole && put_back.left_at_end == 0;⏎  }⏎  FlushPutBack(); ==> put_back.whole = put_back.whole && put_back.left_at_end == 0;⏎  }
record-ending-the-file-written-whole  src/tool/record_write_back.cc          return claimed_.offset + kRecordLength <= old_size_; ==> return claimed_.offset + kRecordLength < old_size_;
# From the issue: signals, the terminal, the close and the flush.
sigpipe-not-ignored                   src/platform/process_signals-posix.cc  kIgnoredSignals[] = {SIGPIPE, SIGXFSZ}; ==> kIgnoredSignals[] = {SIGXFSZ};
sigint-not-caught                     src/platform/process_signals-posix.cc  {SIGINT, SIGTERM, SIGHUP, SIGQUIT} ==> {SIGTERM, SIGHUP, SIGQUIT}
sigquit-not-caught                    src/platform/process_signals-posix.cc  {SIGINT, SIGTERM, SIGHUP, SIGQUIT} ==> {SIGINT, SIGTERM, SIGHUP}
ignored-hang-up-caught                src/platform/process_signals-posix.cc  if (saved.action.sa_handler == SIG_IGN) continue; ==>
terminal-hook-not-set                 src/platform/console_device-posix.cc   SetTerminationHook(RestoreTerminalNow); ==> static_cast<void>(RestoreTerminalNow);
terminal-restore-not-written          src/platform/console_device-posix.cc   if (fd >= 0 && !bytes.empty()) WriteAllTo(fd, bytes.data(), bytes.size()); ==> if (fd >= 0 && !bytes.empty()) {}
type-ahead-kept                       src/platform/console_device-posix.cc   tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) ==> tcsetattr(STDIN_FILENO, TCSANOW, &raw)
isig-kept-in-key-wait                 src/platform/console_device-posix.cc   ~(ICANON | ECHO | ISIG | IEXTEN) ==> ~(ICANON | ECHO | IEXTEN)
close-eintr-fails                     src/platform/file_system-posix.cc      if (errno == EINTR) return IoFault::kNone; ==> if (errno == EINTR) return OsErrorStatus(errno);
sync-unsupported-fails                src/tool/record_write_back.cc          if (FlushFailed(sync)) Fail({ChangeStep::kFlush, sync, PutBackFields()}); ==> if (!sync.ok()) Fail({ChangeStep::kFlush, sync, PutBackFields()});
sync-unsupported-fails-lengthening    src/tool/record_write_back.cc          if (FlushFailed(sync))⏎    Fail({ChangeStep::kFlush, sync, PutBackLengthening(kRecordSize)}); ==> if (!sync.ok())⏎    Fail({ChangeStep::kFlush, sync, PutBackLengthening(kRecordSize)});
# README, "Safety beside a running game".
lock-not-taken                        src/tool/sector_file.cc                : file_system_.TryLockRange( ==> : file_system_.TestLockRange(
dry-run-takes-the-lock                src/tool/sector_file.cc                rehearses ? file_system_.TestLockRange( ==> rehearses ? file_system_.TryLockRange(
claim-not-read-again                  src/tool/sector_file.cc                in_file = ReadAt(offset, record.bytes.data(), kRecordSize); ==> in_file = kRecordSize;
claim-refusal-ignored                 src/tool/placement.cc                  file.ClaimSectorRecord(position, record))⏎        return sector; ==> (file.ClaimSectorRecord(position, record) || true))⏎        return sector;
lock-wait-not-waited                  src/tool/lock_wait.cc                  waiting.patience <= std::chrono::milliseconds::zero()) ==> true)
lock-wait-not-told                    src/tool/run.cc                        AnnounceWait(device, subject, wait); ==> if (!subject.sector) AnnounceWait(device, subject, wait);
lock-wait-screen-not-shown            src/tool/run.cc                        console.Flush(); ==>
reservation-skipped                   src/tool/record_write_back.cc          const IoStatus reserved = file_.file_system.ReserveRange(⏎      file_.handle, claimed_.offset, kRecordLength); ==> const IoStatus reserved(IoFault::kNotSupported);
reservation-grows-the-file            src/platform/file_system-posix.cc      fallocate(Fd(handle), FALLOC_FL_KEEP_SIZE, ==> fallocate(Fd(handle), 0,
put-back-skipped                      src/tool/record_write_back.cc          Fail({ChangeStep::kFlush, sync, PutBackFields()}); ==> Fail({ChangeStep::kFlush, sync, PutBackResult{}});
put-back-after-short-write-skipped    src/tool/record_write_back.cc          put_back = PutBackResult{PutBack(kFighterFieldsBegin, written)}; ==> put_back = PutBackResult{true};
undo-put-back-skipped                 src/tool/record_write_back.cc          inside == 0 || ==> inside >= 0 ||
undo-not-cut-back                     src/tool/record_write_back.cc          file_.file_system.TruncateFile(file_.handle, old_size_).ok())⏎      now.size = old_size_; ==> true)⏎      now.size = old_size_;
undo-cuts-another-writers-data        src/tool/record_write_back.cc          if (now.size <= claimed_.offset + kRecordLength &&⏎        file_.file_system.TruncateFile( ==> if (file_.file_system.TruncateFile(
flush-skipped                         src/tool/record_write_back.cc          const IoStatus sync = file_.file_system.SyncFile(file_.handle);⏎  if (FlushFailed(sync)) Fail( ==> const IoStatus sync{};⏎  if (FlushFailed(sync)) Fail(
flush-skipped-lengthening             src/tool/record_write_back.cc          const IoStatus sync = file_.file_system.SyncFile(file_.handle);⏎  if (FlushFailed(sync))⏎ ==> const IoStatus sync{};⏎  if (FlushFailed(sync))⏎
saved-close-fails-the-run             src/tool/sector_file.cc                if (saved) return error; ==> if (saved && false) return error;
unsaved-close-ignored                 src/tool/sector_file.cc                if (saved) return error; ==> if (saved || true) return error;
saved-close-not-told                  src/tool/report.cc                     if (outcome.close_failure && !target.json) { ==> if (false) {
short-read-not-read-on                src/tool/sector_file.cc                status = read_rest(); ==> break;
write-back-not-deferred               src/platform/process_signals-posix.cc  sigprocmask(SIG_BLOCK, &set, &g_mask_before_deferral); ==> static_cast<void>(set);
deferral-not-kept-to-the-end          src/tool/record_write_back.cc          deferred.KeepToTheEnd(); ==>
open-not-relative-to-directory        src/platform/file_system-posix.cc      const int fd = openat(folder, name, guarded, mode); ==> const int fd = openat(folder < 0 ? folder : AT_FDCWD, name, guarded, mode);
# README, "What changes in the file".
record-offset-off-by-one              src/tool/sector_record.h               return sector * 126 + 19027; ==> return sector * 126 + 19028;
owner-base-off-by-one                 src/tool/sector_record.h               kOwnerBase = 1151; ==> kOwnerBase = 1150;
negative-port-disqualified            src/tool/sector_record.h               record.PortNumber() != 0; ==> record.PortNumber() > 0;
negative-fighters-qualify             src/tool/sector_record.h               return record.FighterCount() == 0 && ==> return record.FighterCount() <= 0 &&
write-widened                         src/tool/record_write_back.cc          kFighterFieldsEnd - kFighterFieldsBegin; ==> kFighterFieldsEnd + 2 - kFighterFieldsBegin;
record-in-file-written-whole          src/tool/record_write_back.cc          bool Within() const { return claimed_.offset + kRecordLength <= old_size_; } ==> bool Within() const { return false; }
case-ignored-name-not-found           src/platform/file_system-posix.cc      strcasecmp(entry->d_name, name.c_str()) ==> name.compare(entry->d_name)
open-regular-unchecked                src/tool/sector_file.cc                if (!status.regular) { ==> if (false) {
cut-short-unchecked                   src/tool/sector_file.cc                if (status.size < offset + static_cast<int64_t>(claim_->in_file)) ==> if (false)
over-long-read-unchecked              src/tool/sector_file.cc                if (done > count - total) ==> if (false)
missing-file-created                  src/platform/file_system-posix.cc      const int fd = openat(folder, name, guarded, mode); ==> const int fd = openat(folder, name, guarded | O_CREAT, 0644);
# README, "Undoing a run".
journal-time-hour-minute-swapped      src/tool/journal_format.cc             time.day, time.hour, time.minute, ==> time.day, time.minute, time.hour,
journal-time-hundredth-lost           src/tool/journal_format.cc             time.second, time.hundredth); ==> time.second, 0);
journal-written-behind-a-run          src/tool/record_write_back.cc          const bool ahead =⏎      journal != nullptr && journal->order == JournalStep::Order::kAhead; ==> const bool ahead = false;
undo-line-ahead-of-its-put-back       src/tool/undo.cc                       JournalStep::Order::kBehind}; ==> JournalStep::Order::kAhead};
journal-line-unflushed                src/tool/journal.cc                    status = file_system_.SyncFile(handle_);⏎    if (status.fault == IoFault::kNotSupported) status = IoStatus();⏎    place = places::kJournalSync; ==> status = IoStatus();⏎    place = places::kJournalSync;
journal-folder-unflushed              src/tool/journal.cc                    status = file_system_.SyncDirectory(SplitPath(path_).folder); ==> status = IoStatus();
journal-short-write-taken             src/tool/journal.cc                    status = WriteStatus(status, done, text.size()); ==> status = WriteStatus(status, done, done);
journal-not-cut-back                  src/tool/journal.cc                    status = file_system_.TruncateFile(handle_, size_before_); ==> status = IoStatus();
journal-cuts-another-writers-line     src/tool/journal.cc                    if (status.ok() && now.size > size_after_) ==> if (false)
journal-line-kept-after-put-back      src/tool/record_write_back.cc          : journal.TakeBack(); ==> : LineLeft{};
journal-line-cut-though-change-stays  src/tool/record_write_back.cc          aftermath.line_left = aftermath.change == ChangeFate::kNotPutBack ==> aftermath.line_left = false
undo-put-back-reverted-though-told    src/tool/record_write_back.cc          if (aftermath.line_left.line != 0) { ==> if (false) {
undo-put-back-kept-when-line-fails    src/tool/record_write_back.cc          Within() ? PutBackFields() : PutBackLengthening(kRecordSize); ==> Within() ? PutBackResult{} : PutBackLengthening(kRecordSize);
journal-identity-dropped              src/tool/record_write_back.cc          if (journal != nullptr) journal->entry.identity = IdentityText(status.identity); ==>
journal-not-locked                    src/tool/journal.cc                    : file_system_.TryLockRange(handle_, 0, 0, true); ==> : IoStatus();
journal-not-locked-at-open            src/tool/journal.cc                    Lock();⏎  return true; ==> return true;
journal-wait-not-told                 src/tool/lock_wait.cc                  if (waiting.announce) waiting.announce(subject); ==> if (waiting.announce && false) waiting.announce(subject);
journal-cut-line-joined               src/tool/journal.cc                    std::string text(after_a_cut_line ? 1 : 0, '\n'); ==> std::string text(after_a_cut_line ? 0 : 0, '\n');
journal-made-by-dry-run               src/tool/journal.cc                    path_, create && !rehearses_, &handle_, &made); ==> path_, create, &handle_, &made);
journal-folder-unchecked-dry          src/tool/journal.cc                    if (!creatable.ok())⏎      Fail(creatable, ==> if (false)⏎      Fail(creatable,
journal-open-told-as-create           src/tool/journal.cc                    Fail(status, made ? FileStep::kCreate : FileStep::kOpen, ==> Fail(status, FileStep::kCreate,
journal-number-not-carried-on         src/tool/journal.cc                    return read.entry.line + after + 1; ==> return after + 1;
journal-root-folder-lost              src/platform/file_system-posix.cc      return {end == 0 ? "/" : path.substr(0, end), ==> return {end == 0 ? "" : path.substr(0, end),
journal-path-not-canonical            src/platform/file_system-posix.cc      realpath(joined.c_str(), nullptr), &free); ==> nullptr, &free);
journal-of-twdata-not-refused         src/tool/journal.cc                    if (data && journal.identity == *data) ==> if (data && false)
journal-of-the-log-not-refused        src/tool/journal.cc                    target.identity == journal.identity) ==> false)
undo-changed-record-overwritten       src/tool/undo.cc                       return EntryKind::kNotUndone;⏎} ==> return EntryKind::kUndone;⏎}
undo-as-before-written-again          src/tool/undo.cc                       if (found == change.before) return EntryKind::kAlreadyAsBefore; ==>
undo-torn-record-left                 src/tool/undo.cc                       return EntryKind::kUndoneTorn; ==> return EntryKind::kNotUndone;
undo-unchanged-not-settled            src/tool/undo.cc                       journal.Append(std::move(settles)); ==> static_cast<void>(settles);
undo-takes-a-settled-change           src/tool/change_search.cc              if (settlements.empty()) { ==> if (true) {
undo-takes-another-files-change       src/tool/change_search.cc              if (!file.IsNamedBy(entry.file, entry.identity)) continue; ==>
undo-ignores-identity                 src/tool/change_search.h               return file == path || (!identity.empty() && id == identity); ==> return file == path || (id == identity && false);
undo-stopped-by-another-files-damage  src/tool/change_search.cc              if (read.file && !file.IsNamedBy(*read.file, read.identity)) continue; ==>
undo-stopped-by-a-line-cut-short      src/tool/change_search.cc              passed_over.push_back(line.offset);⏎      continue; ==> damaged_at = line.offset;⏎      break;
undo-settlement-unchecked             src/tool/change_search.cc              if (settled.sector != entry.sector ||⏎        (entry.line > 0 && settled.undoes != entry.line)) { ==> if (false) {
undo-long-line-read                   src/tool/change_search.cc              if (line.too_long) { ==> if (false) {
undo-damage-guessed-at                src/tool/undo.cc                       if (search.damage) FailDamaged( ==> if (false) FailDamaged(
# README, "Options" and "Usage": no typo makes a silent change.
single-dash-read-as-limit             src/tool/options.cc                    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') ==> if (true)
no-limit-word-dropped                 src/tool/report.cc                     if (!outcome.no_limit.empty())⏎      device.WriteStderr( ==> if (false)⏎      device.WriteStderr(
missing-file-not-53                   src/tool/sector_file.cc                RaiseRunTimeError(ErrorCodeFor(IoFault::kNotFound, FileStep::kOpen), ==> RaiseRunTimeError(ErrorCodeFor(IoFault::kOther, FileStep::kOpen),
limit-note-dropped                    src/tool/report.cc                     if (const std::string note = LimitNote(outcome); !note.empty()) ==> if (const std::string note = LimitNote(outcome); note.empty())
limit-not-in-json                     src/tool/report.cc                     if (outcome.limit) json.AddDecimal(keys::kLimit, outcome.limit->value); ==>
limit-not-in-the-journal              src/tool/journal_format.cc             if (entry.limit) json.AddDecimal(keys::kLimit, *entry.limit); ==>
type-mark-told-as-ignored             src/runtime/number_reader.cc           if (mark == '%' || mark == '&' || mark == '#' || mark == '!') ++read.used; ==> if (mark == '\0') ++read.used;
# README, "Other users".
link-followed-anywhere                src/platform/file_system-posix.cc      const int guarded = rule == LinkRule::kFollow ? flags : flags | O_NOFOLLOW; ==> const int guarded = flags;
link-rule-lost-in-handle              src/platform/file_system-posix.cc      return static_cast<LinkRule>(directory & 3); ==> return static_cast<LinkRule>(directory & 0);
others-link-followed-when-sticky      src/platform/file_system-posix.cc      (link.st_uid != 0 && link.st_uid != EffectiveUser())) { ==> false) {
others-journal-trusted                src/tool/trust.cc                      if (writers.OnlyUsAndRoot()) return std::nullopt; ==> return std::nullopt;
journal-made-for-all-to-read          src/platform/file_system-posix.cc      flags | O_CREAT | O_EXCL, 0600); ==> flags | O_CREAT | O_EXCL, 0644);
forged-fields-taken                   src/tool/journal_format.cc             (entry->after.owner != OwnerForPort(entry->port) || entry->after.mode != 1)) ==> false)
forged-port-taken                     src/tool/undo.cc                       if (record.PortNumber() != change.port) { ==> if (false) {
# README, "Names printed quoted", and names in JSON and the journal.
names-printed-raw                     src/tool/printable_name.cc             if (IsPrintable(name)) return std::string(name); ==> return std::string(name);
names-del-and-c1-printed-raw          src/tool/printable_name.cc             if (length == 0 || IsControlCodePoint(code_point)) return false; ==> if (length == 0 || code_point < 0x20) return false;
names-invalid-utf8-printed-raw        src/tool/printable_name.cc             if (length == 0 || IsControlCodePoint(code_point)) return false; ==> if (length == 0) {⏎      ++at;⏎      continue;⏎    }⏎    if (IsControlCodePoint(code_point)) return false;
names-option-echoed-raw               src/tool/options.cc                    if (flag == nullptr) return "unknown option " + QuotedArgument(argument); ==> if (flag == nullptr) return "unknown option '" + std::string(argument) + "'";
names-limit-echoed-raw                src/tool/report.cc                     "the limit " + QuotedArgument(outcome.limit_text) ==> "the limit '" + outcome.limit_text + "'"
names-cause-path-raw                  src/tool/report.cc                     cause.path = PrintableName(cause.path); ==>
names-undo-file-raw                   src/tool/report.cc                     ? "Nothing to undo for " + PrintableName(outcome.undo_file) + ==> ? "Nothing to undo for " + outcome.undo_file +
names-passed-over-journal-raw         src/tool/report.cc                     " of the journal " +⏎                       PrintableName(outcome.journal_path) + ==> " of the journal " +⏎                       outcome.journal_path +
names-lock-wait-journal-raw           src/tool/report.cc                     "the journal " + PrintableName(subject.journal); ==> "the journal " + subject.journal;
names-damage-on-screen-raw            src/tool/report.cc                     PrintableName(outcome.journal_path)); ==> outcome.journal_path);
screen-shows-del                      src/runtime/console.cc                 bool control = c == 0x7F; ==> bool control = false;
screen-shows-c1-in-utf8               src/runtime/console.cc                 control = length == 0 ? c <= 0x9F : IsControlCodePoint(code_point); ==> control = length == 0 && c <= 0x9F;
screen-shows-a-c1-byte-alone          src/runtime/console.cc                 control = length == 0 ? c <= 0x9F : IsControlCodePoint(code_point); ==> control = length != 0 && IsControlCodePoint(code_point);
line-break-in-a-word-missed           src/runtime/console.cc                 if (((word - 32 * kOnes) & ~word & kHighBits) != 0) return true; ==> if (((word - 10 * kOnes) & ~word & kHighBits) != 0) return true;
whole-number-form-too-wide            src/runtime/number_text.cc             if (magnitude < 1e7 && ==> if (magnitude < 1e8 &&
json-bad-byte-as-latin1               src/tool/json_text.cc                  AppendEscape(out, 0xDC00u + c); ==> AppendEscape(out, c);
json-c1-raw                           src/tool/json_text.cc                  AppendEscape(out, static_cast<unsigned>(code_point));  // C1 ==> out.append(text, at, length);
json-utf8-escaped                     src/tool/json_text.cc                  } else if (IsControlCodePoint(code_point)) { ==> } else if (true) {
reader-pair-not-joined                src/tool/journal_format.cc             if (Hex4(&low) && low >= 0xDC00 && low <= 0xDFFF) { ==> if (false) {
reader-byte-escape-not-a-byte         src/tool/journal_format.cc             } else if (value >= 0xDC80 && value <= 0xDCFF) { ==> } else if (false) {
reader-latin1-as-bytes-always         src/tool/journal_format.cc             } else if (bytes_for_latin1_ && value >= 0x80 && value <= 0xFF) { ==> } else if (value >= 0x80 && value <= 0xFF) {
reader-first-release-not-bytes        src/tool/journal_format.cc             if (members.file && members.file_has_latin1 && !members.has_line) ==> if (false)
reader-lone-high-eats-next            src/tool/journal_format.cc             at_ = after_high;  // what follows is read on its own ==> static_cast<void>(after_high);
# README, "Choosing where and how many".
excluded-draw-read                    src/tool/placement.cc                  if (!kPassesOver || !excluded->Contains(sector)) { ==> if (!kPassesOver || excluded != nullptr) {
named-sector-unchecked                src/tool/placement.cc                  if (!Qualifies(record) ||⏎        !file.ClaimSectorRecord(RecordPosition(sector), record)) { ==> if (false) {
given-count-ignored                   src/tool/placement.cc                  record.SetField(kFighterCountOffset, *choices.fighters); ==> record.SetField(kFighterCountOffset, 0);
survey-excludes-the-wrong-sector      src/tool/survey.cc                     excluded->Contains(static_cast<int>(i) + 1)) { ==> excluded->Contains(static_cast<int>(i))) {
survey-excluded-not-counted           src/tool/survey.cc                     if (Qualifies(record)) ++*counts.excluded; ==> if (false) ++*counts.excluded;
list-range-end-dropped                src/tool/sector_list.cc                for (int sector = first; sector <= last; ++sector) set->Add(sector); ==> for (int sector = first; sector < last; ++sector) set->Add(sector);
named-sector-in-list-allowed          src/tool/options.cc                    options.exclude->Contains(*options.sector)) ==> false)
count-and-limit-allowed               src/tool/options.cc                    if (options.fighters && !options.tail.empty()) ==> if (false)
count-beyond-16-bits-taken            src/tool/options.cc                    ParseWholeNumber(value, -32768, 32767); ==> ParseWholeNumber(value, -32768, 32768);
# Closed standard streams, locks the file system refuses, the journal's
# reads, and lines that no run writes.
closed-stream-left-closed             src/platform/standard_streams-posix.cc if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue; ==> if (true) continue;
closed-streams-not-filled             src/tool/main.cc                       if (!ramparo::FillMissingStandardStreams()) { ==> if (false) {
no-record-locks-goes-on               src/tool/sector_file.cc                if (!status.ok() && !(rehearses && OnlyTakingTells(status))) ==> if (!status.ok() && status.fault != IoFault::kNotSupported)
dry-run-without-lock-tests-fails      src/tool/sector_file.cc                if (!status.ok() && !(rehearses && OnlyTakingTells(status))) ==> if (!status.ok())
journal-dry-run-without-lock-tests-fails src/tool/journal.cc                 if (rehearses_ && OnlyTakingTells(status)) return; ==>
journal-no-record-locks-goes-on       src/tool/journal.cc                    if (status.fault == IoFault::kNotSupported) {⏎    // Unguarded ==> if (false) {⏎    // Unguarded
no-record-locks-told-as-any-lock      src/tool/report.cc                     if (!cause.reason.empty())⏎        return NoRecordLocksLine(cause) + ==> if (false)⏎        return NoRecordLocksLine(cause) +
errno-without-its-name                src/platform/os_error_faults-posix.cc  RAMPARO_ERRNO(EDEADLK), ==>
errno-named-by-its-last-name          src/platform/os_error_faults-posix.cc  words.name = entry.name;⏎      break; ==> words.name = entry.name;
journal-end-read-failure-ignored      src/tool/journal.cc                    if (!read.ok()) Fail(read, FileStep::kRead, places::kJournalRead);⏎    after_a_cut_line ==> if (!read.ok() && false) Fail(read, FileStep::kRead, places::kJournalRead);⏎    after_a_cut_line
journal-count-read-failure-ignored    src/tool/journal.cc                    !read.ok())⏎    Fail(read, FileStep::kRead, places::kJournalRead);⏎  return ==> !read.ok() && false)⏎    Fail(read, FileStep::kRead, places::kJournalRead);⏎  return
forged-before-taken                   src/tool/journal_format.cc             if (!entry->settles() && entry->before.fighters != 0) ==> if (false)
key-twice-taken                       src/tool/journal_format.cc             if (SeenBefore(seen, key) && !members->repeated_key) ==> if (false)
field-twice-taken                     src/tool/journal_format.cc             if (SeenBefore(seen, key) && !*repeated) *repeated = std::string(key); ==> if (false) *repeated = std::string(key);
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
