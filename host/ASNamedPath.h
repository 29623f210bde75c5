// Paths a person names: what lies at one, found before anything opens it.
//
// Every file or folder a person types (a command line's inputs, parameter
// and answers files, save targets, the files a command reads pages from; a
// window's Open and Save As) goes through these, so that a FIFO, a device or
// a socket is named as what it is instead of being opened, where a read
// would block for ever or never end, and a text file is read only up to a
// bound. stat follows symbolic links: a link is what it leads to.
#pragma once

#include <cstddef>
#include <string>

#include "host/ASTypes.h"

enum ASNamedKind {
  kASNamedMissing,     // nothing at the path; its folder is there
  kASNamedNoFolder,    // the folder the path lies in is not there
  kASNamedFile,        // a regular file
  kASNamedFolder,      // a folder
  kASNamedFIFO,        // a FIFO (a named pipe)
  kASNamedDevice,      // a character or block device
  kASNamedSocket,      // a socket
  kASNamedUnreachable  // stat failed otherwise (no permission to look, a loop of links)
};

// What lies at path; *error (when given) is stat's errno for kASNamedUnreachable.
ASNamedKind ASNamedPathKind(const char* path, int* error = nullptr);

// "a FIFO (a named pipe)", "a device", "a folder", "a socket", "a file";
// what a message says the path is.
const char* ASNamedKindText(ASNamedKind kind);

// A file of its kind opens without blocking and reads to an end: a regular
// file. A FIFO, a device or a socket does not.
inline bool ASNamedKindIsSpecial(ASNamedKind kind) {
  return kind == kASNamedFIFO || kind == kASNamedDevice || kind == kASNamedSocket;
}

// The most a text file a person names (a parameter or answers cabinet) is
// read to; far above any such file, far below what would exhaust memory.
constexpr size_t kASNamedTextLimit = 16u << 20;

enum ASNamedRead {
  kASNamedReadOk,
  kASNamedReadNotFile,   // *kind says what it is instead (missing, a folder, a FIFO, ...)
  kASNamedReadTooLarge,  // a regular file above the limit; nothing kept
  kASNamedReadFailed     // open or read failed; *error is the errno
};

// Reads the regular file at path whole into *text, refusing without
// blocking what is not a regular file (opened with O_NONBLOCK and checked
// on the open descriptor, so a path swapped after a look cannot hang it)
// and a file larger than limit bytes. *kind says what lay at the path.
ASNamedRead ASNamedReadText(const char* path, size_t limit, std::string* text, ASNamedKind* kind, int* error);

// The two paths lead to the same file (device and inode), however spelt
// (relative, with "..", through a link); false when either is not there.
bool ASNamedSameFile(const char* a, const char* b);

// The pages of the PDF at path; -1 when it is not a regular file (a FIFO or
// a device would block the open or never end) or does not open as a PDF.
ASInt32 ASNamedPDFPages(const char* path);

// What a person does about a disk that filled while saving to path: the room
// left on the disk that holds its folder, and where to make more. One
// sentence without a full stop, for the command line and the window alike.
std::string ASNamedDiskFullAdvice(const std::string& path);

// Why a path that is not a regular file (a FIFO, a device, a socket) is not
// read, or not saved over, in the words the command line and the window
// both use: "it is a FIFO (a named pipe), not a file, and is not read; give
// the path of a file".
std::string ASNamedNotReadText(ASNamedKind kind);
std::string ASNamedNotSavedText(ASNamedKind kind);

// A path the system would refuse for its length, found before anything is
// made: a part longer than a name may be (NAME_MAX bytes), or the whole
// longer than a path may be (PATH_MAX). *part is the part too long (the whole
// path when only that is) and *most the bytes it may have; false when none is.
bool ASNamedTooLong(const std::string& path, std::string* part = nullptr, size_t* most = nullptr);

// The folder takes a new file: one is made there, as a save's temporary
// is, and removed at once (permissions alone do not tell: a system folder,
// a read-only disk). 0, or the errno of the make.
int ASNamedFolderTakesFile(const std::string& folder);

// A folder can be made at path, whose own folder is there: it is made and
// removed at once. 0, or mkdir's errno.
int ASNamedFolderCanBeMade(const std::string& path);

enum ASNamedPlace {
  kASNamedPlaceOk,
  kASNamedPlaceNoFolder,    // the folder the file would go into is not there
  kASNamedPlaceNotFolder,   // what the file would go into is a file, not a folder
  kASNamedPlaceUnwritable,  // the folder takes no file; *error is the errno
  kASNamedPlaceTooLong      // the path or a name in it is too long (ASNamedTooLong)
};

// The folder a file saved to path would go into (the path's own folder, or
// "." for a bare name) is there, is a folder and takes a file, and the path
// is not too long.
ASNamedPlace ASNamedSavePlace(const std::string& path, int* error = nullptr);

enum ASNamedCheck {
  kASNamedCheckOk,
  kASNamedCheckNotThere,   // nothing at the path, or its folder is not there
  kASNamedCheckWrongKind,  // a folder where a file is asked, or a file, FIFO, ... where a folder is
  kASNamedCheckSpecial,    // a FIFO, a device or a socket where a file is asked
  kASNamedCheckDenied      // there, of the right kind, but not readable; *error is the errno
};

// The file at path is a regular file that can be read (nothing is opened to
// find it out); *kind says what lies there.
ASNamedCheck ASNamedCheckReadable(const char* path, ASNamedKind* kind, int* error);

// The folder at path is a folder that can be listed.
ASNamedCheck ASNamedCheckListable(const char* path, ASNamedKind* kind, int* error);
