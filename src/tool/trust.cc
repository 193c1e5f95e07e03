#include "tool/trust.h"

#include "tool/report/printable_name.h"

namespace ramparo {

namespace {

/// "the user 'tw'": quoted, so that a user named nobody reads as a name.
std::string UserText(FileSystem& file_system, uint32_t user) {
  return "the user " + QuotedArgument(file_system.UserName(user));
}

/// "the user 'tw'", "the group 'games'", "any user": the first of those who
/// may write.
std::string Who(FileSystem& file_system, const Writers& writers) {
  if (writers.other_owner) return UserText(file_system, *writers.other_owner);
  if (writers.anyone) return "any user";
  if (writers.group)
    return "the group " + QuotedArgument(file_system.GroupName(*writers.group));
  return "another user";
}

}  // namespace

std::string UntrustedLinkReason(FileSystem& file_system,
                                const std::string& folder) {
  FileStatus status;
  const bool known =
      file_system.GetPathStatus(folder.empty() ? "." : folder, &status).ok();
  const Writers& writers = status.writers;
  std::string reason = "a symbolic link in a folder that ";
  if (!known) return reason + "others may write; it is not followed "
                             "(replace the link with the file)";
  reason += Who(file_system, writers) + " can write";
  // In a sticky folder of the user's or root's own, only a link of
  // another user's is refused.
  if (!writers.other_owner && writers.sticky)
    return reason + ", made by another user; it is not followed (replace "
                    "the link with the file)";
  reason += "; it is not followed (";
  if (writers.other_owner)
    return reason + "run ramparo as " +
           QuotedArgument(file_system.UserName(*writers.other_owner)) +
           ", or replace the link with the file)";
  return reason + "chmod go-w the folder, or replace the link with the file)";
}

std::optional<std::string> UntrustedJournalReason(FileSystem& file_system,
                                                  const FileStatus& journal,
                                                  const std::string& path) {
  const Writers& writers = journal.writers;
  if (writers.OnlyUsAndRoot()) return std::nullopt;
  if (writers.other_owner)
    return "belongs to " + UserText(file_system, *writers.other_owner) +
           ", who can write it; it is not trusted (run ramparo as " +
           QuotedArgument(file_system.UserName(*writers.other_owner)) +
           ", or keep the journal in a file of the user who runs it)";
  return "can be written by " + Who(file_system, writers) +
         "; it is not trusted (chmod go-w " + PrintableName(path) + ")";
}

}  // namespace ramparo
