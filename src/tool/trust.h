// Who else may write what a run relies on: the folder of a symbolic link
// that is not followed, and a journal that is not trusted. The words travel
// in the failure's cause, made here, where the names can still be asked.
#ifndef RAMPARO_TOOL_TRUST_H_
#define RAMPARO_TOOL_TRUST_H_

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace ramparo {

/// Why the symbolic link at a name in the folder `folder` ("" the current
/// directory) is not followed, after "… is ": "a symbolic link in a folder
/// that the user 'tw' can write; it is not followed (run ramparo as 'tw', or
/// replace the link with the file)".
std::string UntrustedLinkReason(FileSystem& file_system,
                                const std::string& folder);

/// Why the journal `path`, of status `journal`, is not trusted, after
/// "the journal … ": none when nobody but the effective user and root may
/// write it.
std::optional<std::string> UntrustedJournalReason(FileSystem& file_system,
                                                  const FileStatus& journal,
                                                  const std::string& path);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_TRUST_H_
