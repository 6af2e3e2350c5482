// The one errno map: the usual errors by name, every other one as the caller's fallback.
#include "platform/files/errno_status.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "temp_folder.h"

namespace zubrel::platform::files {
namespace {

// Checks the two steps from an errno value to a Status. StatusFromErrno looks at the error alone
// and returns the caller's fallback for the rest, while StatusOfOpenFailure also looks at the path
// to tell a missing file from a missing folder.
TEST(ErrnoStatusTest, UsualErrorsAndTheFallback) {
    const struct {
        int error;
        Status status;
    } cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {ENAMETOOLONG, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},
        {EROFS, ERROR_WRITE_PROTECT},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {EFBIG, ERROR_DISK_FULL},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EIO, ERROR_WRITE_FAULT},
        {ENXIO, ERROR_WRITE_FAULT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusFromErrno(c.error, ERROR_WRITE_FAULT), c.status) << c.error;
    }
    // The table's EIO row passes with or without an entry for EIO, as the fallback there is the
    // same status; another fallback settles it.
    EXPECT_EQ(StatusFromErrno(EIO, ERROR_READ_FAULT), ERROR_READ_FAULT);
}

TEST(ErrnoStatusTest, AMissingFolderIsAMissingPath) {
    const testsupport::TempFolder temp;
    EXPECT_EQ(StatusOfOpenFailure(ENOENT, temp.File("absent.reg"), ERROR_WRITE_FAULT),
              ERROR_FILE_NOT_FOUND);
    // Same errno as above, but here the parent folder "absent" does not exist either.
    EXPECT_EQ(StatusOfOpenFailure(ENOENT, temp.File("absent/x.reg"), ERROR_WRITE_FAULT),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(StatusOfOpenFailure(EACCES, temp.File("x.reg"), ERROR_WRITE_FAULT),
              ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace zubrel::platform::files
