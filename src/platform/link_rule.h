// The link rule, in one place with its words: which symbolic link on a
// path is followed, which file of several hard links is taken, and how a
// refusal is told. Every other user's write that could steer a run ends
// at one of these rules.
#ifndef RAMPARO_PLATFORM_LINK_RULE_H_
#define RAMPARO_PLATFORM_LINK_RULE_H_

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace ramparo {

/// Which symbolic link in a folder a walk follows.
enum class LinkRule : uint8_t {
  /// Any: nobody but the effective user and root may write the folder.
  kFollow,
  /// Only one that the effective user or root owns: the folder is sticky
  /// and theirs, so that nobody else can put a link in that one's place.
  kFollowOwnLinks,
  /// None: another user could have made it.
  kNoLink,
};

LinkRule RuleFor(const Writers& folder);

/// Whether a file of `file`'s status in a folder of `folder`'s writers is
/// taken: a file of more than one hard link in a folder that another user
/// can write may be a link that user made to a file of someone else's,
/// unless it is the folder owner's own.
bool HardLinksTrusted(const FileStatus& file, const Writers& folder);

/// The names of those who may write, as the messages print them.
struct WriterNames {
  std::string owner;  ///< of Writers::other_owner, where set
  std::string group;  ///< of Writers::group, where set
};

/// After "… is ": "a symbolic link in a folder that the user 'tw' can
/// write; it is not followed (run ramparo as 'tw', or replace the link with
/// the file)".
/// `to_a_folder` for a link on the way to the last name. `known` is false
/// where the folder's writers could not be learnt.
std::string UntrustedLinkWords(const Writers& folder, const WriterNames& names,
                               bool known, bool to_a_folder);

/// After "… ": "has 2 hard links in a folder that the user 'tw' can write;
/// it is not trusted (…)".
std::string HardLinkWords(uint32_t links, const Writers& folder,
                          const WriterNames& names);

/// After "the journal … ": why a file that another user can write is not
/// trusted; `path` printable.
std::string UntrustedFileWords(const Writers& file, const WriterNames& names,
                               const std::string& path);

}  // namespace ramparo

#endif  // RAMPARO_PLATFORM_LINK_RULE_H_
