#include "output_files.h"

#include <Errors.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace demo {

namespace {

// The file a name leads to: the name, or where its symbolic link points. Empty with
// `error` set when a link leads nowhere.
std::string link_target(const std::string& path, int* error) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), NULL);  // fails for a link that leads nowhere
  if (resolved == NULL) {
    *error = errno;
    return {};
  }
  std::string target = resolved;
  std::free(resolved);
  return target;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string output_target_problem(const std::string& path) {
  int error = 0;
  const std::string target = link_target(path, &error);
  if (target.empty()) return std::strerror(error);
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return std::strerror(B_NOT_A_REGULAR_FILE);  // /dev/full...
    if (access(target.c_str(), W_OK) != 0) return std::strerror(errno);
  } else if (errno != ENOENT) {
    return std::strerror(errno);  // a file as a folder, a loop of links, a name too long...
  }
  // A name ending in '/' can only be a folder.
  if (target.back() == '/') return std::strerror(EISDIR);
  const std::string folder = folder_of(target);
  if (stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  // Only creating a file there tells: permissions do not, for root, for /proc and /sys,
  // or on a read-only mount.
  std::string probe = target + ".XXXXXX";
  int fd = mkstemp(probe.data());
  if (fd < 0) return std::strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return {};
}

bool same_output_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ignored;
  return std::filesystem::weakly_canonical(a, ignored) ==
         std::filesystem::weakly_canonical(b, ignored);
}

std::string outputs_problem(const Options& options) {
  struct Output {
    const char* option;
    const char* what;
    const std::string* path;
  };
  const Output outputs[] = {{"--screenshot", "screenshot", &options.screenshot},
                            {"--timeline", "timeline", &options.timeline},
                            {"--timeline-plot", "timeline plot", &options.timeline_plot}};
  for (const Output& o : outputs) {
    if (o.path->empty()) continue;
    const std::string problem = output_target_problem(*o.path);
    if (!problem.empty())
      return std::string("cannot write the ") + o.what + " " + *o.path + ": " + problem;
  }
  for (const Output& first : outputs)
    for (const Output* second = &first + 1; second != std::end(outputs); ++second)
      if (!first.path->empty() && !second->path->empty() &&
          same_output_file(*first.path, *second->path))
        return std::string(first.option) + " and " + second->option + " name the same file " +
               *first.path + ": give each a file of its own";
  return {};
}

std::string write_file_whole(const std::string& path, const std::string& text) {
  int error = 0;
  const std::string target = link_target(path, &error);
  if (target.empty()) return std::strerror(error);
  // A name of its own beside the target, made as any new file is (the umask applies).
  static std::atomic<unsigned> counter{0};
  const std::string temporary = target + ".tmp." + std::to_string(getpid()) + "." +
                                std::to_string(counter.fetch_add(1));
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::strerror(errno);
  FILE* file = fdopen(fd, "w");
  if (file == NULL) {
    error = errno;
    close(fd);
    unlink(temporary.c_str());
    return std::strerror(error);
  }
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                 std::fflush(file) == 0;
  error = errno;
  if (std::fclose(file) != 0) {
    if (written) error = errno;
    written = false;
  }
  if (written && std::rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    written = false;
  }
  if (written) return {};
  unlink(temporary.c_str());
  return std::strerror(error != 0 ? error : EIO);
}

}  // namespace demo
