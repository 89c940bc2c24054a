// Files written whole or not at all. An OutputFile is written under a temporary name in the
// folder of its final name and renamed over it only once complete, so a full disk, a failed
// write or an interrupted program never leaves a truncated file under the final name, nor
// spoils a file already there. While a file is unfinished its temporary name is listed, so that
// a program's SIGINT or SIGTERM handler can remove it (Remove_Unfinished_Files).
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

namespace agim {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an open file that was not committed is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file beside `path` (PATH.XXXXXX.partial, permissions as for a new
  // file). False with *error ("PATH: cannot open for writing: <the system's reason>", or
  // "PATH: is a folder, not a file").
  bool Open(const std::string& path, std::string* error);
  // The stream to write to while the file is open.
  std::FILE* Stream() const { return stream_; }
  // Flushes, syncs and closes the temporary file, which keeps its temporary name (and stays
  // listed for a signal handler) until Commit or Abandon. On failure as Commit.
  bool Finish(std::string* error);
  // Finishes the temporary file (unless Finish did) and renames it to the final name. On any
  // failure the temporary file is removed and *error says why in the system's words
  // ("PATH: cannot write: No space left on device"); the final name is then untouched.
  bool Commit(std::string* error);
  // Closes and removes the temporary file, if any.
  void Abandon();

  const std::string& Path() const { return path_; }
  const std::string& Temporary_Path() const { return temp_path_; }
  bool Is_Open() const { return stream_ != nullptr; }
  // Open or finished, not yet committed nor abandoned.
  bool Is_Pending() const { return !temp_path_.empty(); }

 private:
  std::string path_;
  std::string temp_path_;
  std::FILE* stream_ = nullptr;
  int slot_ = -1;  // its place in the list of unfinished files
};

// Files that belong together (a document and the page that shows it): every pending file is
// finished first, and only when all of them are complete are they renamed to their names, in
// the order given. When one cannot be finished, all are abandoned and no name changes. (A rename
// that fails after earlier ones succeeded leaves those complete files in place and abandons the
// rest; *error names the file that failed.) Files that are not pending are passed over.
bool Commit_Together(std::initializer_list<OutputFile*> files, std::string* error);

// Lists `path` among the unfinished files a signal handler removes; returns its slot (or -1 when
// the list of 64 is full: the file is then only removed by its owner). Unlist_Unfinished_File
// takes it off again. Both may run on any thread, but not inside a signal handler.
int List_Unfinished_File(const std::string& path);
void Unlist_Unfinished_File(int slot);

// For a SIGINT or SIGTERM handler: removes every unfinished file and writes one line to `fd`
// for each, "<prefix>removed the unfinished file <path>", or "<prefix>interrupted" when no
// write was under way. Uses only async-signal-safe calls.
void Remove_Unfinished_Files(int fd, const char* prefix);

// Installs a SIGINT and SIGTERM handler that removes the unfinished files, reports them with
// `program` ("agim-render: interrupted; removed the unfinished file ...") and exits with
// 128 + the signal (130, 143). `program` must outlive the process (a string literal).
void Remove_Unfinished_Files_On_Interrupt(const char* program);

}  // namespace agim
