/*
 * Lets minizip work on a stream that is already open: the opaque pointer carries the MinizipFile
 * into the callbacks, opening hands back its stream and closing does nothing. Write and seek
 * failures are kept in failed_errno, which nothing here clears, so after one failure the error
 * callback goes on reporting it. The MinizipFile must outlive the minizip handle that uses these
 * functions.
 */
#include "common/minizip_file.h"

#include <cerrno>

namespace zip_service {

namespace {

MinizipFile& state(voidpf opaque)
{
    return *static_cast<MinizipFile*>(opaque);
}

int seek(FILE* file, std::int64_t offset, int whence)
{
#ifdef _WIN32
    return ::_fseeki64(file, static_cast<__int64>(offset), whence);
#else
    return ::fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

voidpf ZCALLBACK open_callback(voidpf opaque, const void*, int)
{
    return state(opaque).file;
}

uLong ZCALLBACK read_callback(voidpf, voidpf stream, void* buffer, uLong size)
{
    // An element size of 1 makes fread return a count of bytes, which is short at the end of the
    // file.
    return static_cast<uLong>(std::fread(buffer, 1, size, static_cast<FILE*>(stream)));
}

uLong ZCALLBACK write_callback(voidpf opaque, voidpf stream, const void* buffer, uLong size)
{
    const std::size_t written = std::fwrite(buffer, 1, size, static_cast<FILE*>(stream));
    // Zero in failed_errno means no failure, so EIO stands in when the C library left errno at
    // zero.
    if (written != size)
        state(opaque).failed_errno = errno ? errno : EIO;
    return static_cast<uLong>(written);
}

ZPOS64_T ZCALLBACK tell_callback(voidpf, voidpf stream)
{
    return file_position(static_cast<FILE*>(stream));
}

long ZCALLBACK seek_callback(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin)
{
    MinizipFile& file = state(opaque);
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        whence = SEEK_CUR;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        whence = SEEK_END;
    // A backward relative seek arrives as a wrapped unsigned offset, and the cast makes it
    // negative again.
    const int result = seek(static_cast<FILE*>(stream), static_cast<std::int64_t>(offset), whence);
    if (result != 0)
        file.failed_errno = errno ? errno : EIO;
    return result;
}

int ZCALLBACK close_callback(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK error_callback(voidpf opaque, voidpf stream)
{
    return state(opaque).failed_errno != 0 || std::ferror(static_cast<FILE*>(stream));
}

}  // namespace

zlib_filefunc64_def minizip_functions(MinizipFile& file)
{
    zlib_filefunc64_def functions {};
    functions.zopen64_file = open_callback;
    functions.zread_file = read_callback;
    functions.zwrite_file = write_callback;
    functions.ztell64_file = tell_callback;
    functions.zseek64_file = seek_callback;
    functions.zclose_file = close_callback;
    functions.zerror_file = error_callback;
    functions.opaque = &file;
    return functions;
}

// A failed tell gives -1, which the cast turns into the largest 64-bit value.
std::uint64_t file_position(FILE* file)
{
#ifdef _WIN32
    return static_cast<std::uint64_t>(::_ftelli64(file));
#else
    return static_cast<std::uint64_t>(::ftello(file));
#endif
}

bool seek_to(FILE* file, std::uint64_t offset)
{
    return seek(file, static_cast<std::int64_t>(offset), SEEK_SET) == 0;
}

}  // namespace zip_service
