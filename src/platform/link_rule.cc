/*
 * Decides, from who may write a folder, whether a symbolic link in it is followed and whether a
 * file of several hard links is taken, and words the refusals. RuleFor and HardLinksTrusted give
 * the verdicts; the functions that return text build the rest of a sentence their caller has
 * begun. Nothing here asks the system anything or keeps state.
 */
#include "platform/link_rule.h"

namespace ramparo {

namespace {

/// "the user 'tw'", "the group 'games'", "any user": the first of those
/// who may write.
std::string Who(const Writers& writers, const WriterNames& names) {
  if (writers.other_owner) return "the user " + names.owner;
  if (writers.anyone) return "any user";
  if (writers.group) return "the group " + names.group;
  return "another user";
}

}  // namespace

LinkRule RuleFor(const Writers& folder) {
  if (folder.OnlyUsAndRoot()) return LinkRule::kFollow;
  // A folder like /tmp, root's own, sticky and open to anyone, ends here. One that another user
  // owns does not: the sticky bit still lets a folder's owner replace its entries.
  if (folder.sticky && !folder.other_owner) return LinkRule::kFollowOwnLinks;
  return LinkRule::kNoLink;
}

// The last test asks for folder.other_owner first because two empty optionals compare equal:
// without that, our own file of 2 links in a folder anyone may write would pass.
bool HardLinksTrusted(const FileStatus& file, const Writers& folder) {
  if (file.links <= 1 || folder.OnlyUsAndRoot()) return true;
  // The folder's owner, another user, could write the file anyway.
  return folder.other_owner && file.writers.other_owner == folder.other_owner;
}

std::string UntrustedLinkWords(const Writers& folder, const WriterNames& names,
                               bool known, bool to_a_folder) {
  const std::string with =
      to_a_folder ? "replace the link with the folder"
                  : "replace the link with the file";
  std::string reason = "a symbolic link in a folder that ";
  if (!known) return reason + "others may write; it is not followed (" + with + ")";
  reason += Who(folder, names) + " can write";
  // In a sticky folder of the user's or root's own, only a link of
  // another user's is refused.
  if (!folder.other_owner && folder.sticky)
    return reason + ", made by another user; it is not followed (" + with + ")";
  reason += "; it is not followed (";
  if (folder.other_owner)
    return reason + "run ramparo as " + names.owner + ", or " + with + ")";
  // The folder is the effective user's or root's here, so a chmod by its owner can cure it.
  return reason + "chmod go-w the folder, or " + with + ")";
}

std::string HardLinkWords(uint32_t links, const Writers& folder,
                          const WriterNames& names) {
  return "has " + std::to_string(links) + " hard links in a folder that " +
         Who(folder, names) +
         " can write; it is not trusted (another user could have linked it "
         "to a file of someone else's; give the file a single name)";
}

std::string UntrustedFileWords(const Writers& file, const WriterNames& names,
                               const std::string& path) {
  // The owner is tested first, since chmod go-w would not stop that user from writing.
  if (file.other_owner)
    return "belongs to the user " + names.owner +
           ", who can write it; it is not trusted (run ramparo as " +
           names.owner +
           ", or keep the journal in a file of the user who runs it)";
  return "can be written by " + Who(file, names) +
         "; it is not trusted (chmod go-w " + path + ")";
}

}  // namespace ramparo
