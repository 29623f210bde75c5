/*
 * Lets callers pass UTF-8 to host view calls that take a title or a name. When the table
 * HostViewTable6 returns has the entry for the text-object form of a call, the UTF-8 is wrapped in
 * a host text object and that entry is called. Otherwise the text is converted to the platform's
 * native encoding, with "?" for characters that do not convert, and the older call is used.
 * Finding a document's window walks the host's open documents.
 */
#include "foundation/AVUTF8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/HostTextHolder.h"
#include "foundation/MFUtil.h"
#include "foundation/Scratch.h"
#include "foundation/TextConv.h"
#include "foundation/TextCut.h"
#include "foundation/ViewTable.h"
#include "host/HostTables.h"

AVMenuItem AVMenuItemNewUTF8(const char* title, const char* name, AVMenu submenu, ASBool longMenusOnly,
                             char shortcut, ASUns16 flags, AVIcon icon, ExtensionID extension) {
  // A null title becomes empty, so both branches below always get a string.
  if (!title) title = "";
  HFT table = HostViewTable6();
  if (table && HFTEntryIsPresent(table, AVMenuItemNewWithASTextSEL)) {
    auto call = reinterpret_cast<decltype(&AVMenuItemNewWithASText)>(HFTGetEntry(table, AVMenuItemNewWithASTextSEL));
    HostTextHolder text(ASTextNewFromUTF8(title));
    return call(text.get(), name, submenu, longMenusOnly, shortcut, flags, icon, extension);
  }
  KScratch<> native((size_t)UTF8ToPlatformNativeBytesNeededTerm(title));
  UTF8ToPlatformNativeTerm(title, native.data(), (ASInt32)native.size(), '?');
  return AVMenuItemNew(native.data(), name, submenu, longMenusOnly, shortcut, flags, icon, extension);
}

void AVWindowGetTitleUTF8(AVWindow window, char* out, ASInt32 size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  HFT table = HostViewTable6();
  // The text object is created holding "?" before the host call writes the title into it.
  HostTextHolder text(ASTextNewFromUTF8("?"));
  if (table && HFTEntryIsPresent(table, AVWindowGetTitleSEL)) {
    auto call = reinterpret_cast<decltype(&AVWindowGetTitle)>(HFTGetEntry(table, AVWindowGetTitleSEL));
    call(window, text.get());
    char* utf8 = static_cast<char*>(ASTextGetUnicodeCopy(text.get(), kUTF8));
    if (utf8) {
      // Copies at most size - 1 bytes and a NUL, never splitting a UTF-8 character.
      CopyCutUTF8(out, (size_t)size, utf8);
      ASfree(utf8);
    }
    return;
  }
  // Older hosts: the title in the host's encoding, at most 999 bytes, converted.
  AVWindowGetTitle(window, text.get());
  // snprintf keeps at most 999 bytes of the host-encoded title. A null encoding gives an empty
  // title.
  char native[1000];
  const char* encoded = ASTextGetEncoded(text.get(), ASGetHostEncoding());
  std::snprintf(native, sizeof native, "%s", encoded ? encoded : "");
  PlatformNativeToUTF8Term(native, out, size, '?');
}

AVDoc AVDocShowingPDDoc(PDDoc doc) {
  struct SFind {
    PDDoc doc;
    AVDoc view;
  } find{doc, nullptr};
  if (doc)
    AVAppEnumDocs(
        [](AVDoc d, void* data) -> ASBool {
          auto* f = static_cast<SFind*>(data);
          if (AVDocGetPDDoc(d) == f->doc) f->view = d;
          // Returning 0 stops the enumeration at the first match, so an earlier window is never
          // replaced by a later one.
          return f->view ? 0 : 1;
        },
        &find);
  return find.view;
}
