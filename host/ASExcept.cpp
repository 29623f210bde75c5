/*
 * Keeps the host's error state. It raises exceptions that carry 32-bit codes and turns caught
 * exceptions into those codes. It holds a registry of texts for codes handed out at run time
 * beside a fixed built-in table, a frame-depth counter that the DURING macros push and pop, and a
 * table of named faults that host calls consult so they fail on demand. ASExceptionCodeFromCurrent
 * is the one place where foreign exceptions become host codes, and it records the last one for
 * ASGetExceptionErrorCode. ASGetErrorString looks in the registry first and the built-in table
 * second, and ASRegisterErrorDetail builds on both.
 */
#include "host/ASExcept.h"

#include <qpdf/QPDFExc.hh>

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>

ASException::~ASException() = default;

namespace {

// Set only by ASExceptionCodeFromCurrent, so it holds the code of the latest exception a handler
// translated.
ASErrorCode gLastCaught = 0;
// An extra pop at zero is ignored, so the depth never goes negative.
ASInt32 gFrameDepth = 0;

struct Registry {
  std::unordered_map<ASErrorCode, std::string> texts;
  // Codes are handed out in order: 1 to 0xFFFF within one system, then the next system, starting
  // at ErrSysRegistered.
  ASUns32 nextSystem = ErrSysRegistered;
  ASUns32 nextCode = 1;
};

Registry& Errors() {
  // Allocated once and never deleted, so the registry stays usable by code that runs while statics
  // are being destroyed.
  static Registry* r = new Registry;
  return *r;
}

struct BuiltIn {
  ASErrorCode code;
  const char* text;
};

const BuiltIn kBuiltIns[] = {
    {genErrGeneral, "A general error occurred."},
    {genErrNoMemory, "Out of memory."},
    {genErrBadParm, "Bad parameter."},
    {genErrBadMatrix, "The matrix cannot be inverted."},
    {genErrCancelled, "The operation was cancelled."},
    {genErrBadUnlock, "Unbalanced release of a resource."},
    {genErrResourceMissing, "A required resource is missing."},
    {genErrInternal, "Internal error in the host."},
    {genErrStructureDamaged, "The document's structure information is damaged."},
    {genErrFontEncoding, "A font's encoding could not be used."},
    {fileErrGeneral, "A file error occurred."},
    {fileErrOpenFailed, "The file could not be opened."},
    {fileErrRead, "The file could not be read."},
    {fileErrWrite, "The file could not be written."},
    {fileErrFNF, "The file was not found."},
    {fileErrBadPath, "The path is not valid."},
    {fileErrPermission, "Permission denied."},
    {fileErrDiskFull, "The disk is full."},
    {fileErrIO, "An input/output error occurred."},
    {fileErrNoFileSys, "No such file system."},
    {fileErrUnsupported, "The file system does not support this operation."},
    {fileErrFolderNotFound, "The folder does not exist."},
    {fileErrIsFolder, "The path names a folder, not a file: choose a PDF file inside it."},
    {fileErrIsFIFO, "The path names a FIFO (a named pipe), not a file: choose a regular PDF file."},
    {fileErrIsDevice, "The path names a device, not a file: choose a regular PDF file."},
    {fileErrIsSocket, "The path names a socket, not a file: choose a regular PDF file."},
    {fileErrDanglingLink,
     "The path is a symbolic link to a file that does not exist: give the path where the file should be, or remove "
     "the link."},
    {fileErrForeignLink,
     "The path is a symbolic link that another user made in a folder everyone may write to: it is not followed. "
     "Save under another name, or remove the link."},
    {fileErrTooManyOpen,
     "Too many files are open: close some documents (or raise the limit with ulimit -n) and try again."},
    {pdErrBadDocument, "The file is damaged and could not be repaired."},
    {pdErrNeedPassword,
     "The document needs a password, which this program cannot take: remove the password first, for example with "
     "qpdf --decrypt --password=PASSWORD in.pdf plain.pdf."},
    {pdErrNotPermitted, "The document's security settings do not permit this."},
    {pdErrBadPageNumber, "There is no page with that number."},
    {pdErrSaveFailed, "The document could not be saved."},
    {pdErrTooManyPagesForInsert, "Too many pages to insert at once."},
    {pdErrThumbnailsInTheWay, "Pages cannot be deleted while thumbnails are shown."},
    {pdErrEmptyFile, "The file is empty (0 bytes): it holds no PDF. Make or copy it again."},
    {pdErrNotPDF, "The file is not a PDF: it has no %PDF- header. Check that it is the file you meant."},
    {cosErrBadType, "A PDF object has the wrong type."},
    {cosErrExpectedDict, "A dictionary was expected."},
    {cosErrExpectedArray, "An array was expected."},
    {cosErrExpectedStream, "A stream was expected."},
    {cosErrBadSyntax, "Bad PDF syntax."},
    {cosErrReadError, "The PDF could not be read."},
    {cosErrDamagedStream, "A stream is damaged."},
    {cosErrDocMismatch, "The objects belong to different documents."},
    {cosErrInvalidObj, "The PDF object is not valid."},
    {cosErrInlineNeedMore, "An inline image needs more data."},
    {cosErrInlineTooLong, "An inline image is too long."},
    {xmpErrBadPacket, "The XMP metadata is damaged."},
    {pdsErrBadStructure, "The document's structure tree is damaged and cannot be changed."},
};

struct Fault {
  ASErrorCode code;
  // skip counts the uses still to let pass; times counts the failures still to give, and a times
  // of zero or less never runs out.
  ASInt32 skip;
  ASInt32 times;
};

std::map<std::string, Fault>& Faults() {
  static std::map<std::string, Fault>* f = new std::map<std::string, Fault>;
  return *f;
}

// Any kind of damage reads as a read error, a password error keeps its own meaning, and an unknown
// kind is general.
ASErrorCode FromQPDFExc(const QPDFExc& e) {
  switch (e.getErrorCode()) {
    case qpdf_e_password: return pdErrNeedPassword;
    case qpdf_e_system: return fileErrIO;
    case qpdf_e_unsupported: return cosErrBadSyntax;
    case qpdf_e_damaged_pdf:
    case qpdf_e_pages:
    case qpdf_e_object: return cosErrReadError;
    default: return genErrGeneral;
  }
}

}  // namespace

void ASRaise(ASErrorCode code) { throw ASException(code); }

ASErrorCode ASGetExceptionErrorCode() { return gLastCaught; }

void ASPushExceptionFrame() { ++gFrameDepth; }

void ASPopExceptionFrame() {
  if (gFrameDepth > 0) --gFrameDepth;
}

ASInt32 ASExceptionFrameDepth() { return gFrameDepth; }

ASErrorCode ASExceptionCodeFromCurrent() {
  ASErrorCode code = genErrInternal;
  try {
    // Rethrows the exception in flight so the catch clauses can sort it by type. This must be
    // called inside a catch block, because a rethrow with no exception in flight ends the program.
    throw;
  } catch (const ASException& e) {
    code = e.code;
  } catch (const QPDFExc& e) {
    code = FromQPDFExc(e);
  } catch (const std::bad_alloc&) {
    code = genErrNoMemory;
  } catch (const std::system_error&) {
    code = fileErrIO;
  } catch (const std::logic_error&) {
    code = genErrInternal;
  } catch (const std::exception&) {
    // Reached only by std::exception types that no clause above took. The clauses are tried in
    // order, so the specific ones must stay above this one.
    code = genErrGeneral;
  } catch (...) {
    code = genErrInternal;
  }
  gLastCaught = code;
  return code;
}

ASErrorCode ASRegisterErrorString(ASInt32 severity, const char* text) {
  Registry& r = Errors();
  // Worked: after 0xFFFF codes in system 40, the next call moves to system 41 with code 1. Once
  // system 0xFF is full, registering raises genErrNoMemory.
  if (r.nextCode > 0xFFFF) {
    if (r.nextSystem >= 0xFF) ASRaise(genErrNoMemory);  // the code space is spent
    ++r.nextSystem;
    r.nextCode = 1;
  }
  ASErrorCode code = ErrBuildCode(severity, r.nextSystem, r.nextCode);
  ++r.nextCode;
  // A null text is stored as an empty string, so the code still has an entry and ASGetErrorString
  // gives an empty buffer and length 0 instead of "none".
  r.texts[code] = text ? text : "";
  return code;
}

ASErrorCode ASRegisterErrorDetail(ASErrorCode base, const char* detail) {
  // With no detail the base code itself is returned and nothing is registered.
  if (!detail || !*detail) return base;
  char text[512];
  // A base with no text yields "none" here, so its detail code reads "none: <detail>.". A text
  // longer than 511 bytes is cut.
  ASGetErrorString(base, text, (ASInt32)sizeof text);
  std::string full = text;
  // Worked: the base text "Bad parameter." and the detail "page 3" become "Bad parameter: page
  // 3."; a detail that already ends in '.' gets no second one.
  if (!full.empty() && full.back() == '.') full.pop_back();
  full += ": ";
  full += detail;
  if (full.back() != '.') full += '.';
  // The cache is keyed by the finished text, not by the pair, so two bases whose texts match share
  // one code for the same detail. That code has the severity of whichever base came first.
  static auto* made = new std::map<std::string, ASErrorCode>;
  auto it = made->find(full);
  if (it != made->end()) return it->second;
  ASErrorCode code = ASRegisterErrorString(ErrGetSeverity(base), full.c_str());
  made->emplace(full, code);
  return code;
}

ASInt32 ASGetErrorString(ASErrorCode code, char* buffer, ASInt32 size) {
  const char* text = nullptr;
  Registry& r = Errors();
  auto it = r.texts.find(code);
  if (it != r.texts.end()) text = it->second.c_str();
  if (!text) {
    for (const BuiltIn& b : kBuiltIns)
      if (b.code == code) text = b.text;
  }
  // The length is that of the whole text even when the buffer was too small, so a caller can
  // compare it with size to detect a cut.
  ASInt32 len = text ? (ASInt32)std::strlen(text) : 0;
  if (buffer && size > 0) {
    const char* shown = text ? text : "none";
    std::snprintf(buffer, (size_t)size, "%s", shown);
  }
  return len;
}

void ASFaultInject(const char* callName, ASErrorCode code, ASInt32 skip, ASInt32 times) {
  if (!callName) return;
  // A new injection for the same name replaces any pending one, and a negative skip counts as
  // zero.
  Faults()[callName] = Fault{code, skip < 0 ? 0 : skip, times};
}

void ASFaultClearAll() { Faults().clear(); }

ASErrorCode ASFaultTake(const char* callName) {
  auto& faults = Faults();
  if (faults.empty()) return 0;
  auto it = faults.find(callName);
  if (it == faults.end()) return 0;
  Fault& f = it->second;
  // Worked: skip 2 and times 1 make the first two uses return 0. The third use returns the code
  // and removes the entry, and later uses return 0 again.
  if (f.skip > 0) {
    --f.skip;
    return 0;
  }
  ASErrorCode code = f.code;
  if (f.times > 0 && --f.times == 0) faults.erase(it);
  return code;
}

void ASFaultCheck(const char* callName) {
  // Calls that report errors by raising use this. Calls that return codes call ASFaultTake
  // directly.
  ASErrorCode code = ASFaultTake(callName);
  if (code) ASRaise(code);
}
