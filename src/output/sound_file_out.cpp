#include "output/sound_file_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "output/aac_file.h"

#ifdef CALLHOUND_HAVE_SNDFILE
#include <sndfile.h>
#endif

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return true;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (!makeFolders(folderOf(path))) return false;
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    return false;
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string& error) {
    const std::string temp = path + ".part";
    if (!makeFolders(folderOf(path))) {
        error = "cannot make " + folderOf(path) + " (" + std::strerror(errno) + ")";
        return false;
    }
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot create " + temp + " (" + std::strerror(errno) + ")";
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    const int code = errno;
    const bool whole = done == text.size();
    close(fd);
    if (!whole || rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + " (" + std::strerror(whole ? errno : code) + ")";
        unlink(temp.c_str());
        return false;
    }
    return true;
}

SoundFileOut::SoundFileOut() = default;

SoundFileOut::~SoundFileOut() {
    abandon();
}

bool SoundFileOut::fail(const std::string& what, int code) {
    error_ = what + (code ? std::string(" (") + std::strerror(code) + ")" : std::string());
    return false;
}

void SoundFileOut::closeAll() {
#ifdef CALLHOUND_HAVE_SNDFILE
    if (sound_) sf_close(static_cast<SNDFILE*>(sound_));
#endif
    sound_ = nullptr;
    aac_.reset();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void SoundFileOut::abandon() {
    const bool had = fd_ >= 0;
    closeAll();
    if (had) unlink(temp_.c_str());
}

#ifdef CALLHOUND_HAVE_SNDFILE

bool SoundFileOut::open(const std::string& finalPath, RecordFormat format, int sampleRate) {
    abandon();
    final_ = finalPath;
    temp_ = finalPath + ".part";
    frames_ = 0;
    error_.clear();
    if (!makeFolders(folderOf(finalPath))) return fail("cannot make " + folderOf(finalPath), errno);
    // Read and write: a folder removed under the file is mended by copying it back.
    fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return fail("cannot create " + temp_, errno);
    if (format == RecordFormat::M4a) {
        aac_ = std::make_unique<AacFile>();
        std::string why;
        if (aac_->open(fd_, sampleRate, why)) return true;
        abandon();
        return fail("cannot write " + temp_ + ": " + why, 0);
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = soundFileFormat(format);
    errno = 0;
    SNDFILE* f = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (!f) {
        const int code = errno;
        const std::string why = sf_strerror(nullptr);
        abandon();
        return fail("cannot write " + temp_ + ": " + why, code);
    }
    sound_ = f;
    return true;
}

bool SoundFileOut::write(const std::int16_t* samples, std::size_t count) {
    if (aac_) {
        std::string why;
        errno = 0;
        if (!aac_->write(samples, count, why)) return fail("cannot write " + temp_ + ": " + why, 0);
        frames_ += count;
        return true;
    }
    if (!sound_ || count == 0) return sound_ != nullptr;
    auto* f = static_cast<SNDFILE*>(sound_);
    errno = 0;
    const sf_count_t n = sf_writef_short(f, samples, static_cast<sf_count_t>(count));
    if (n != static_cast<sf_count_t>(count) || sf_error(f) != SF_ERR_NO_ERROR) {
        // The system's reason says it best (a full disk, a size limit).
        const int code = errno;
        if (code) return fail("cannot write " + temp_, code);
        return fail("cannot write " + temp_ + ": " + sf_strerror(f), 0);
    }
    frames_ += count;
    return true;
}

bool SoundFileOut::commit() {
    if (!isOpen()) return fail("nothing to commit", 0);
    // The encoder writes its last blocks and the header as it closes.
    errno = 0;
    int rc = 0;
    std::string why;
    if (aac_) {
        rc = aac_->finish(why) ? 0 : -1;
        aac_.reset();
    } else {
        rc = sf_close(static_cast<SNDFILE*>(sound_));
        sound_ = nullptr;
    }
    const int closeErrno = errno;
    struct stat st {};
    if (rc != 0 || fstat(fd_, &st) != 0 || st.st_size == 0) {
        abandon();
        if (!why.empty()) return fail("cannot finish " + temp_ + ": " + why, 0);
        return fail("cannot finish " + temp_, closeErrno);
    }
    if (fsync(fd_) != 0 && errno != EINVAL) {
        const int code = errno;
        abandon();
        return fail("cannot write " + temp_, code);
    }
    if (rename(temp_.c_str(), final_.c_str()) == 0) {
        close(fd_);
        fd_ = -1;
        return true;
    }
    if (errno != ENOENT) {
        const int code = errno;
        abandon();
        return fail("cannot name " + final_, code);
    }
    return rescue();
}

// The folder went while the file was open: the file lives on in the open
// descriptor, so it is copied into the folder made again.
bool SoundFileOut::rescue() {
    const int in = fd_;
    fd_ = -1;
    auto give_up = [&](const std::string& what, int code) {
        close(in);
        return fail(what, code);
    };
    if (!makeFolders(folderOf(final_))) return give_up("cannot make " + folderOf(final_), errno);
    const int out = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return give_up("cannot create " + temp_, errno);
    std::vector<char> buffer(1 << 16);
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(in, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            close(out);
            unlink(temp_.c_str());
            return give_up("cannot copy " + temp_, code);
        }
        if (n == 0) break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w =
                ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                const int code = errno;
                close(out);
                unlink(temp_.c_str());
                return give_up("cannot copy " + temp_, code);
            }
            done += w;
        }
        at += n;
    }
    close(in);
    const bool ok = fsync(out) == 0 || errno == EINVAL;
    const int syncErrno = errno;
    close(out);
    if (!ok || rename(temp_.c_str(), final_.c_str()) != 0) {
        const int code = ok ? errno : syncErrno;
        unlink(temp_.c_str());
        return fail("cannot name " + final_, code);
    }
    return true;
}

#else

bool SoundFileOut::open(const std::string& finalPath, RecordFormat, int) {
    final_ = finalPath;
    return fail("this build has no sound-file support", 0);
}
bool SoundFileOut::write(const std::int16_t*, std::size_t) {
    return false;
}
bool SoundFileOut::commit() {
    return false;
}
bool SoundFileOut::rescue() {
    return false;
}

#endif

std::int64_t soundFileMs(const std::string& path) {
#ifdef CALLHOUND_HAVE_SNDFILE
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    sf_close(f);
    if (info.samplerate <= 0 || info.frames < 0) return -1;
    return static_cast<std::int64_t>(info.frames * 1000 / info.samplerate);
#else
    (void)path;
    return -1;
#endif
}
