// Files made for one answer on POSIX (dos/spool.h): O_EXCL, which also
// refuses a link of that name, so that nothing put there by another is
// written through.
#include "dos/spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

dos_new_file dos_write_new_file(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno == EEXIST ? dos_new_file::exists : dos_new_file::failed;
    bool whole = true;
    while (whole && !bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        whole = n > 0;
        if (whole) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    whole = ::close(fd) == 0 && whole;
    if (!whole) ::unlink(path.c_str());
    return whole ? dos_new_file::made : dos_new_file::failed;
}

bool dos_remove_made_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }
