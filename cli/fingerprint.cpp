// SPDX-License-Identifier: Apache-2.0
#if defined(_WIN32)
#define _CRT_RAND_S  // rand_s: the C run-time's interface to the system's secure generator
#endif
#include "cli/fingerprint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cli/hmac.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace matchproof::cli {
namespace fs = std::filesystem;
namespace {

// Finds or creates the secret key for fingerprints, brings values to one normal form and computes
// the keyed hash. loadFingerprintKey takes the first source that is named, and calls createKey
// only for the per-user path. createKey leaves its key on disk and does not return it; readKey
// then loads the file, so a new key, an existing one and one that another process made first all
// pass the same length check. fingerprint normalises the value itself, so callers can pass it as
// found.
constexpr std::size_t kMinimumKeyBytes = 16;
// createKey copies this many bytes into a Digest, so it must not exceed that type's size. Written
// as hexadecimal, the key has 64 characters.
constexpr std::size_t kGeneratedKeyBytes = 32;

// An unset and an empty variable both give an empty path. Windows is asked for the wide value, so
// characters outside the narrow code page survive; widening `name` byte by byte suits ASCII names
// only.
fs::path environmentPath(const char* name) {
#if defined(_WIN32)
  std::wstring wide(name, name + std::strlen(name));
  const wchar_t* value = _wgetenv(wide.c_str());
  return value != nullptr && *value != 0 ? fs::path(value) : fs::path();
#else
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0 ? fs::path(value) : fs::path();
#endif
}

bool randomBytes(unsigned char* out, std::size_t count) {
#if defined(_WIN32)
  for (std::size_t i = 0; i < count; ++i) {
    unsigned int value = 0;
    if (rand_s(&value) != 0) return false;
    out[i] = static_cast<unsigned char>(value);
  }
  return true;
#else
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on until the buffer is full.
  while (count > 0) {
    const ssize_t got = getrandom(out, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
#endif
}

// Gives UTF-8 on every platform. The copy is needed because u8string holds char8_t;
// loadFingerprintKey converts the other way.
std::string pathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Reads a key file; the key is its contents without one trailing line ending.
std::optional<FingerprintKey> readKey(const fs::path& path, std::string& error,
                                      std::string& warning) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the fingerprint key file " + pathText(path) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream contents;
  contents << in.rdbuf();
  std::string key = contents.str();
  // Line feed first, then carriage return, so that both "\n" and "\r\n" go. A second blank line
  // would stay part of the key.
  if (!key.empty() && key.back() == '\n') key.pop_back();
  if (!key.empty() && key.back() == '\r') key.pop_back();
  // Counts the bytes of the text as it stands: hexadecimal is not decoded.
  if (key.size() < kMinimumKeyBytes) {
    error = "the fingerprint key in " + pathText(path) + " is shorter than " +
            std::to_string(kMinimumKeyBytes) + " bytes";
    return std::nullopt;
  }
#if !defined(_WIN32)
  struct stat info {};
  // The mask 077 covers all permissions of group and others: 0640 leaves 040 and warns, 0600
  // leaves 0. The key is used either way.
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
    warning = "the fingerprint key file " + pathText(path) +
              " can be read by other users; restrict it with chmod 600";
  }
#else
  (void)warning;  // the per-user profile directory protects it
#endif
  return FingerprintKey{std::move(key), pathText(path)};
}

// Creates the per-user key without ever leaving a partly written key in place: the key goes to
// a temporary file that is then linked under its name, which fails if another process was
// first (that process's key is then read).
bool createKey(const fs::path& path, std::string& error) {
  std::error_code ignored;
  const fs::path dir = path.parent_path();
  // A failure is not reported here: without the directory, creating the file below fails and sets
  // the message.
  fs::create_directories(dir, ignored);
#if !defined(_WIN32)
  ::chmod(dir.c_str(), 0700);
#endif
  unsigned char raw[kGeneratedKeyBytes];
  if (!randomBytes(raw, sizeof raw)) {
    error = "the system's random generator failed";
    return false;
  }
  Digest bytes{};
  std::memcpy(bytes.data(), raw, sizeof raw);
  // This text, not the raw bytes, is the key that later runs use; readKey drops the newline.
  const std::string text = toHex(bytes) + "\n";
  std::memset(raw, 0, sizeof raw);
#if defined(_WIN32)
  const int fd =
      _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    error = "cannot create the fingerprint key " + pathText(path) + ": " + std::strerror(errno);
    return false;
  }
  const bool written =
      _write(fd, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
  _close(fd);
  if (!written) {
    _wunlink(path.c_str());
    error = "cannot write the fingerprint key " + pathText(path);
    return false;
  }
  return true;
#else
  // In the same directory as the key, because a hard link cannot cross file systems. The process
  // id keeps concurrent processes apart.
  const fs::path temporary = path.string() + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot create the fingerprint key " + pathText(path) + ": " + std::strerror(errno);
    return false;
  }
  // A short write counts as a failure. The fsync comes before the link, so that the final name is
  // not given to contents that have yet to reach the disk.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    error = "cannot write the fingerprint key " + pathText(path);
    return false;
  }
  const int linked = ::link(temporary.c_str(), path.c_str());
  // Saved at once, since the unlink that follows may overwrite errno.
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (linked != 0 && linkError != EEXIST) {
    error = "cannot create the fingerprint key " + pathText(path) + ": " + std::strerror(linkError);
    return false;
  }
  return true;
#endif
}

}  // namespace

std::string defaultKeyPath() {
#if defined(_WIN32)
  fs::path base = environmentPath("APPDATA");
#else
  fs::path base = environmentPath("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG specification asks; the key would otherwise
  // depend on the working directory.
  if (base.empty() || !base.is_absolute()) {
    const fs::path home = environmentPath("HOME");
    if (home.empty()) return {};
    base = home / ".config";
  }
#endif
  if (base.empty()) return {};
  return pathText(base / "matchproof" / "fingerprint.key");
}

std::optional<FingerprintKey> loadFingerprintKey(const std::string& keyFile, std::string& error,
                                                 std::string& warning) {
  if (!keyFile.empty()) {
    return readKey(fs::path(std::u8string(keyFile.begin(), keyFile.end())), error, warning);
  }
  const fs::path fromEnvironment = environmentPath("MATCHPROOF_FINGERPRINT_KEY_FILE");
  if (!fromEnvironment.empty()) return readKey(fromEnvironment, error, warning);
  const std::string fallback = defaultKeyPath();
  if (fallback.empty()) {
    error =
        "no fingerprint key: give --key-file FILE or set MATCHPROOF_FINGERPRINT_KEY_FILE (no "
        "home directory for a per-user key)";
    return std::nullopt;
  }
  const fs::path path(std::u8string(fallback.begin(), fallback.end()));
  std::error_code status;
  // When the check itself fails, exists gives false and createKey is tried; a file that is there
  // after all counts as success in it.
  if (!fs::exists(path, status) && !createKey(path, error)) return std::nullopt;
  return readKey(path, error, warning);
}

std::string normaliseValue(std::string_view validatorAlias, std::string_view value) {
  if (validatorAlias == "ip" || validatorAlias == "lrc") return std::string(value);
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
    }
  }
  return out;
}

std::string fingerprint(const FingerprintKey& key, std::string_view validatorAlias,
                        std::string_view value) {
  // Changing this prefix, the separators or the normal form changes the fingerprints, and stored
  // ones no longer match.
  std::string message = "matchproof-fingerprint-v1";
  // The zero byte keeps the fields apart: alias "ab" with value "C" and alias "a" with value "BC"
  // give different messages.
  message.push_back('\0');
  message.append(validatorAlias);
  message.push_back('\0');
  message.append(normaliseValue(validatorAlias, value));
  return toHex(hmacSha256(key.bytes, message));
}

}  // namespace matchproof::cli
