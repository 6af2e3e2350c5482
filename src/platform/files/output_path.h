// Where an output path leads, walked one component at a time on file descriptors. A symbolic
// link is followed as the kernel's protected_symlinks rule allows whatever the kernel's own
// setting: in a sticky, world-writable folder only a link of the user running us or of the
// folder's owner; anywhere else every link.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/status.h"

namespace zubrel::platform::files {

// The folder an output lies in, open, and the output's name in it.
class OutputPlace {
  public:
    OutputPlace() = default;
    ~OutputPlace();
    OutputPlace(const OutputPlace&) = delete;
    OutputPlace& operator=(const OutputPlace&) = delete;

    // An O_PATH descriptor of the folder; -1 until found.
    int FolderFd() const { return m_folderFd; }
    // The last component: no link (when it was looked at), or missing; in /proc a link the
    // kernel follows itself (an open file of this process, as /dev/stdout names one).
    const std::string& Name() const { return m_name; }
    // Whether the folder lies in /proc.
    bool InProc() const { return m_inProc; }
    // The path as followed, for messages.
    const std::string& Shown() const { return m_shown; }

    // Gives up the folder descriptor to the caller.
    int ReleaseFolder();

  private:
    friend Status FindOutputPlace(const std::filesystem::path&, OutputPlace*, std::string*);

    int m_folderFd = -1;
    std::string m_name;
    std::string m_shown;
    bool m_inProc = false;
};

// Walks `target`. A link the rule does not allow gives ERROR_ACCESS_DENIED and a `*reason`
// naming the link, its owner and the folder; a missing folder ERROR_PATH_NOT_FOUND; other
// failures their errno's status, the reason its text.
Status FindOutputPlace(const std::filesystem::path& target, OutputPlace* place,
                       std::string* reason);

// Whether `folder` is sticky and world-writable, as /tmp is: a folder where others may plant
// names.
bool IsSharedFolder(const struct ::stat& folder);
// Whether a link owned by `linkOwner` in `folder` may be followed by `user`, by the rule above.
bool MayFollowLink(uid_t linkOwner, const struct ::stat& folder, uid_t user);

// "name (uid N)", or "uid N" for a user without a name.
std::string UserText(uid_t uid);

}  // namespace zubrel::platform::files
