// Who else may write what a run relies on: a symbolic link on a path that
// is not followed, a file of several hard links, and a journal that is not
// trusted. The rules and their words are the platform's
// (platform/link_rule.h); here the names are asked and made printable,
// and the cause is put together in one place for twdata.dat and the
// journal alike.
#ifndef RAMPARO_TOOL_TRUST_H_
#define RAMPARO_TOOL_TRUST_H_

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace ramparo {

/// What a cause line says of a refused link: the file's path, and the
/// words after "… is ".
struct LinkCause {
  std::string path;
  std::string reason;
};

/// The cause of the refusal that the last call on `file_system` met, for
/// the file `name` in the folder `folder` as the command line gave it ("" the
/// current directory). A link at the name itself is named as given, not as
/// it leads: its target is not the run's to tell. A link on the way is
/// named too: "…/twdata.dat is reached through /srv/tw/game, a symbolic
/// link in a folder that the user 'tw' can write; it is not followed (…)".
LinkCause UntrustedLinkCause(FileSystem& file_system, const std::string& folder,
                             const std::string& name);

/// Why the journal `path`, of status `journal`, is not trusted, after
/// "the journal … ": none when nobody but the effective user and root may
/// write it.
std::optional<std::string> UntrustedJournalReason(FileSystem& file_system,
                                                  const FileStatus& journal,
                                                  const std::string& path);

/// Why a file of status `file`, in a folder of status `folder`, is not
/// trusted for its hard links, after "… ": none when it is.
std::optional<std::string> HardLinkReason(FileSystem& file_system,
                                          const FileStatus& file,
                                          const FileStatus& folder);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_TRUST_H_
