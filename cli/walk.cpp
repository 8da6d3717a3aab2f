// SPDX-License-Identifier: Apache-2.0
#include "cli/walk.h"

#include <algorithm>
#include <set>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace matchproof::cli {
namespace fs = std::filesystem;

std::string pathToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path pathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

namespace {

std::string joinDisplay(const std::string& parent, const fs::path& name) {
  std::string out = parent;
  if (!out.empty() && out.back() != '/'
#if defined(_WIN32)
      && out.back() != '\\'
#endif
  ) {
    out.push_back('/');
  }
  return out + pathToUtf8(name);
}

class Walk {
 public:
  Walk(const WalkOptions& options, const std::function<bool(InputFile&&)>& onFile,
       const std::function<void(const std::string&, const std::string&)>& onError)
      : options_(options), onFile_(onFile), onError_(onError) {}

  // Returns false when the walk was stopped.
  bool root(const std::string& given) {
    if (given == "-") {
      InputFile input;
      input.display = "-";
      input.standardInput = true;
      input.regular = false;
      return onFile_(std::move(input));
    }
    const fs::path path = pathFromUtf8(given);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);  // follows a link
    if (error) {
      onError_(given, error.message());
      return true;
    }
    if (fs::is_directory(status)) return directory(path, given);
    InputFile input;
    input.path = path;
    input.display = given;
    input.regular = fs::is_regular_file(status);
    if (input.regular) {
      input.size = fs::file_size(path, error);
      if (error) {
        onError_(given, error.message());
        return true;
      }
    }
    return onFile_(std::move(input));
  }

 private:
  bool directory(const fs::path& path, const std::string& display) {
    if (options_.followSymlinks) {
      // A directory reached twice (through a link, or a loop) is walked once.
      std::error_code error;
      const fs::path canonical = fs::canonical(path, error);
      if (!error && !visited_.insert(canonical).second) return true;
    }
    struct Entry {
      std::string name;  // UTF-8, the sort key
      fs::path path;
      fs::file_type type;
      std::uint64_t size;
    };
    std::vector<Entry> entries;
    std::error_code error;
    fs::directory_iterator it(path, fs::directory_options::none, error);
    if (error) {
      onError_(display, error.message());
      return true;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
      if (error) break;
      const fs::directory_entry& entry = *it;
      std::error_code statError;
      fs::file_status status = entry.symlink_status(statError);
      if (statError) {
        onError_(joinDisplay(display, entry.path().filename()), statError.message());
        continue;
      }
      if (fs::is_symlink(status)) {
        if (!options_.followSymlinks) continue;
        status = entry.status(statError);
        if (statError) {
          onError_(joinDisplay(display, entry.path().filename()), statError.message());
          continue;
        }
      }
      std::uint64_t size = 0;
      if (fs::is_regular_file(status)) {
        size = entry.file_size(statError);
        if (statError) size = 0;
      } else if (!fs::is_directory(status)) {
        continue;  // devices, sockets, pipes
      }
      entries.push_back({pathToUtf8(entry.path().filename()), entry.path(), status.type(), size});
    }
    if (error) onError_(display, error.message());
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (Entry& entry : entries) {
      const std::string childDisplay = joinDisplay(display, fs::path(pathFromUtf8(entry.name)));
      if (entry.type == fs::file_type::directory) {
        if (!directory(entry.path, childDisplay)) return false;
        continue;
      }
      InputFile input;
      input.path = std::move(entry.path);
      input.display = childDisplay;
      input.size = entry.size;
      input.followLink = options_.followSymlinks;
      if (!onFile_(std::move(input))) return false;
    }
    return true;
  }

  const WalkOptions& options_;
  const std::function<bool(InputFile&&)>& onFile_;
  const std::function<void(const std::string&, const std::string&)>& onError_;
  std::set<fs::path> visited_;
};

}  // namespace

void walkInputs(const std::vector<std::string>& paths, const WalkOptions& options,
                const std::function<bool(InputFile&&)>& onFile,
                const std::function<void(const std::string&, const std::string&)>& onError) {
  Walk walk(options, onFile, onError);
  for (const std::string& path : paths) {
    if (!walk.root(path)) return;
  }
}

std::FILE* openInput(const InputFile& input) {
  if (input.standardInput) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return stdin;
  }
#if defined(_WIN32)
  return _wfopen(input.path.c_str(), L"rb");
#else
  return std::fopen(input.path.c_str(), "rb");
#endif
}

}  // namespace matchproof::cli
