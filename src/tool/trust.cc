/*
 * Turns what the platform reports about other writers into the words of a cause line. The public
 * functions have NamesOf look up and quote the user and group names, then pass names and writers
 * to a wording function. The link cause starts from the refusal that file_system holds, so it must
 * be asked for before another call there replaces it.
 */
#include "tool/trust.h"

#include "platform/link_rule.h"
#include "tool/report/printable_name.h"

namespace ramparo {

namespace {

/// The names of who else may write, quoted, so that a user named nobody
/// reads as a name.
WriterNames NamesOf(FileSystem& file_system, const Writers& writers) {
  WriterNames names;
  if (writers.other_owner)
    names.owner = QuotedArgument(file_system.UserName(*writers.other_owner));
  if (writers.group)
    names.group = QuotedArgument(file_system.GroupName(*writers.group));
  return names;
}

/// `name` in `folder` as given, made absolute without resolving a link.
std::string AsGiven(FileSystem& file_system, const std::string& folder,
                    const std::string& name) {
  // With /home/u as the current directory, folder "game" gives /home/u/game/twdata.dat and ""
  // gives /home/u/twdata.dat; /srv/tw is used as it stands.
  if (!folder.empty() && folder.front() == '/') return JoinPath(folder, name);
  const std::string here = file_system.FullPath("", "");
  return JoinPath(here, folder.empty() ? name : JoinPath(folder, name));
}

}  // namespace

LinkCause UntrustedLinkCause(FileSystem& file_system, const std::string& folder,
                             const std::string& name) {
  LinkRefusal refused = file_system.RefusedLink();
  if (refused.link.empty() || refused.at_the_name) {
    // The folder was reached: its canonical name is the run's to tell.
    if (!refused.known) {
      // The refusal came without the folder's writers, so the folder's own status supplies them.
      // If that fails too, known stays false and the wording is told so.
      FileStatus status;
      refused.known =
          file_system.GetPathStatus(folder.empty() ? "." : folder, &status)
              .ok();
      refused.folder = status.writers;
    }
    return LinkCause{
        JoinPath(file_system.FullPath(folder, ""), name),
        UntrustedLinkWords(refused.folder, NamesOf(file_system, refused.folder),
                           refused.known, false)};
  }
  // The refused link lies on the way to the folder, so the path is joined from the text as given,
  // not resolved through that link.
  return LinkCause{
      AsGiven(file_system, folder, name),
      "reached through " + PrintableName(refused.link) + ", " +
          UntrustedLinkWords(refused.folder,
                             NamesOf(file_system, refused.folder), true,
                             refused.to_a_folder)};
}

std::optional<std::string> UntrustedJournalReason(FileSystem& file_system,
                                                  const FileStatus& journal,
                                                  const std::string& path) {
  if (journal.writers.OnlyUsAndRoot()) return std::nullopt;
  return UntrustedFileWords(journal.writers,
                            NamesOf(file_system, journal.writers),
                            PrintableName(path));
}

std::optional<std::string> HardLinkReason(FileSystem& file_system,
                                          const FileStatus& file,
                                          const FileStatus& folder) {
  // The writers weighed and named here are the folder's, not the file's own.
  if (HardLinksTrusted(file, folder.writers)) return std::nullopt;
  return HardLinkWords(file.links, folder.writers,
                       NamesOf(file_system, folder.writers));
}

}  // namespace ramparo
