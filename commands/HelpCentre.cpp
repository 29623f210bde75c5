// The help centre: the two manuals beside the plug-in, the web pages named by
// message texts, and the way to the about box.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/HelpAbout.h"
#include "commands/Prefs.h"
#include "foundation/ProductName.h"
#include "foundation/Alerts.h"
#include "foundation/AVUTF8.h"
#include "foundation/HostTextHolder.h"
#include "kctl/DocWindow.h"
#include "foundation/KCab.h"
#include "foundation/KFile.h"
#include "foundation/Language.h"
#include "foundation/MessageFormat.h"
#include "foundation/MessageTable.h"
#include "foundation/Msg.h"
#include "foundation/SystemLang.h"
#include "foundation/TextCut.h"
#include "foundation/ViewTable.h"
#include "frame/CommandModules.h"
#include "frame/KVCommands.h"
#include "frame/PlugIn.h"
#include "host/AV.h"
#include "host/ASExtension.h"
#include "host/ASText.h"
#include "host/HostTables.h"
#include "host/Notify.h"
#include "kctl/KCtlAlert.h"
#include "kctl/KCtlRunPage.h"
#include "kctl/KCtlRuntime.h"
#include "kctl/KCtlMac.h"
#include "kctl/mac/PDFCtl.h"
#include "platform/PfSystem.h"

// The windows showing each manual, or null. OpenKVManual reuses a non-null one, and
// KUIKVHelp_AVDocClosed clears it when its window closes.
AVDoc gettingStartedAVDoc = nullptr;
AVDoc onlineGuideAVDoc = nullptr;

namespace {

// The key under which the help centre's settings are loaded and stored.
constexpr const char* kHelpSettings = "Last:Help";
constexpr size_t kManualNameSize = 300;
constexpr size_t kMessageSize = 300;  // path messages: 299 bytes and the NUL
// An address holds up to 999 bytes and the NUL; longer results are cut.
constexpr size_t kURLSize = 1000;
// An escaped value holds up to 199 bytes and the NUL.
constexpr size_t kValueSize = 200;
constexpr size_t kLangSize = 40;
constexpr size_t kVersionSize = 100;
constexpr size_t kHostPartSize = 100;

// "Last:Help", loaded once per plug-in life.
SKCab* gHelpSettings = nullptr;
// Ensures the close notification is registered only once per plug-in life.
bool gDocClosedRegistered = false;

// Appends text to out, cut to size - 1 bytes in all.
void AppendCut(std::string& out, const char* text, size_t size) {
  // room is whatever is left of size - 1. For example, size 10 with out holding 7 bytes leaves
  // room for 2; a full out leaves 0 and appends nothing.
  if (size == 0) return;
  size_t room = size - 1 > out.size() ? size - 1 - out.size() : 0;
  const char* t = text ? text : "";
  // Appends as much of the text as CutLengthUTF8 says fits in room. Null text appends nothing.
  out.append(t, CutLengthUTF8(t, std::strlen(t), room));
}

void CopyOut(char* target, size_t size, const std::string& text) { CopyCutUTF8(target, size, text.c_str()); }

// The language of the system message table ("en" when none is set).
std::string CurrentLanguage() {
  // The language of the system message table. A missing or empty atom gives "en".
  ASAtom lang = GetMessageTableCurrentLang(gSystemMessageTable);
  const char* text = lang != ASAtomNull ? ASAtomGetString(lang) : nullptr;
  return text && *text ? text : "en";
}

// The minor version is discarded.
ASInt16 HostMajor() {
  ASInt16 major = 0, minor = 0;
  AVAppGetVersion(&major, &minor);
  return major;
}

// Any type other than full maps to the getting-started slot.
AVDoc* SlotOf(EManualType type) { return type == kManualFull ? &onlineGuideAVDoc : &gettingStartedAVDoc; }

// A row of the right column: the button, then its description beside it.
SKCtlElem* ButtonRow(SKCtlDialog* d, SKCtlElem* parent, const char* button, const char* description,
                     KCtlActionCallBack click, void* user) {
  // The button takes the same row, so its description sits beside it.
  SKCtlElem* b = KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagInBody | kKCtlFlagSameRow, -1, button, parent);
  KCtlSetActionCallback(b, kKCtlTriggerClick, click, user);
  KCtlAddNewElement(d, kKCtlStaticText, 0, -1, description, parent);
  return b;
}

// Frees the address copy a web button holds.
ASInt32 FreeWebButtonAddress(SMacDialogInfo*, ASInt32, ASInt32 trigger, void* user) {
  // Frees only on the description-destroyed trigger. Every other trigger leaves the copy in place.
  if (trigger == kKCtlTriggerDescriptionDestroyed) ASfree(user);
  return kKCtlCallBackGoOn;
}

}  // namespace

// ---- texts and addresses

ASInt32 TextSubstitute(const char* source, char* target, size_t size, const char* find, const char* replacement) {
  // No target or zero size: nothing is written and 0 is returned.
  if (!target || size == 0) return 0;
  std::string src = source ? source : "";
  // A null or empty find never matches, so source is copied and 0 returned.
  size_t at = find && *find ? src.find(find) : std::string::npos;
  // A match at or beyond size counts as none. With size 8 and source "abcdefghX", the "X" at 8 is
  // not replaced, and the source is copied, cut.
  if (at == std::string::npos || at >= size) {
    CopyOut(target, size, src);
    return 0;
  }
  std::string out;
  // Each piece is cut to the room left in size - 1, so the tail can be dropped while the
  // replacement still fits.
  AppendCut(out, src.substr(0, at).c_str(), size);
  AppendCut(out, replacement, size);
  AppendCut(out, src.c_str() + at + std::strlen(find), size);
  CopyOut(target, size, out);
  return 1;
}

ASInt32 GlobalTextSubstitute(const char* source, char* target, size_t size, const char* find,
                             const char* replacement) {
  // Nothing is written for a null or empty find, a missing target or a zero size.
  if (!find || !*find || !target || size == 0) return 0;
  std::string src = source ? source : "";
  std::string out;
  size_t from = 0, findLen = std::strlen(find);
  ASInt32 replaced = 0;
  // The search resumes after each match, so replacements are never searched again and overlapping
  // matches count once: "aaa" with find "aa" gives one replacement and a trailing "a".
  for (size_t at; (at = src.find(find, from)) != std::string::npos; from = at + findLen) {
    AppendCut(out, src.substr(from, at - from).c_str(), size);
    AppendCut(out, replacement, size);
    replaced = 1;
  }
  // The text after the last match, or all of it when nothing matched.
  AppendCut(out, src.c_str() + from, size);
  CopyOut(target, size, out);
  return replaced;
}

void EscapeURLValue(const char* value, char* out, size_t size) {
  if (!out || size == 0) return;
  // Escapes use lower-case hex digits.
  static const char kHex[] = "0123456789abcdef";
  size_t n = 0;
  for (const unsigned char* p = (const unsigned char*)(value ? value : ""); *p; ++p) {
    unsigned char c = *p;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    // A plain byte needs room for itself and the NUL, an escaped one for three and the NUL.
    if (size - n < (plain ? 2u : 4u)) break;
    if (plain) {
      out[n++] = (char)c;
    } else {
      out[n++] = '%';
      out[n++] = kHex[c >> 4];
      out[n++] = kHex[c & 15];
    }
  }
  // The loop stops at the first byte that does not fit, so an escape is never cut in two. With
  // size 4 and one byte written, 3 bytes remain: too few for "%20" and the NUL, so out ends after
  // that byte.
  out[n] = 0;
}

// True only when the platform launch returns 0; null gives false.
ASBool LaunchURL(const char* url) { return url && PfLaunchURLUTF8(url) == 0 ? 1 : 0; }

ASBool LaunchURLWithSubstitution(const char* url, ...) {
  char address[kURLSize];
  // A null url starts from an empty address.
  CopyOut(address, sizeof address, url ? url : "");
  va_list args;
  va_start(args, url);
  // Reads placeholder and value pairs until the null placeholder that must end the list.
  while (const char* placeholder = va_arg(args, const char*)) {
    const char* value = va_arg(args, const char*);
    char escaped[kValueSize];
    // A value whose escaped form exceeds 199 bytes is cut at a whole byte or escape.
    EscapeURLValue(value, escaped, sizeof escaped);
    // One pass: a value can never bring its placeholder back.
    char replaced[kURLSize];
    // The address is replaced only when the placeholder occurred; otherwise it stays as it was.
    if (GlobalTextSubstitute(address, replaced, sizeof replaced, placeholder, escaped))
      std::memcpy(address, replaced, sizeof address);
  }
  va_end(args);
  return LaunchURL(address);
}

ASBool UrlStringSpecified(const char* text) {
  return text && std::strlen(text) >= 7 && text[0] == 'h' && text[1] == 't' ? 1 : 0;
}

ASBool UrlHasPage(const char* url) {
  if (!UrlStringSpecified(url)) return 0;
  std::string address = url;
  const size_t colon = address.find("://");
  // Without "://" no host can be found, so the address has no page.
  if (colon == std::string::npos) return 0;
  // The host runs from after "://" to the first "/", "?", "#" or port colon. When none follows,
  // the npos-based length runs it to the end.
  std::string host = address.substr(colon + 3, address.find_first_of("/?#:", colon + 3) - colon - 3);
  // The host is lower-cased and stripped of trailing dots, so "Site.INVALID." still counts as
  // reserved.
  for (char& c : host) c = (char)std::tolower((unsigned char)c);
  while (!host.empty() && host.back() == '.') host.pop_back();
  // The reserved top-level name that never resolves: an address kept for a
  // site that does not exist.
  const std::string reserved = ".invalid";
  // An empty host, or the bare name "invalid", has no page.
  if (host.empty() || host == "invalid") return 0;
  // Any host ending in ".invalid" after a label, such as "site.invalid", gives 0. "notinvalid"
  // gives 1, because the dot is part of the suffix.
  return host.size() > reserved.size() && host.compare(host.size() - reserved.size(), reserved.size(), reserved) == 0
             ? 0
             : 1;
}

void GetOSVersion(char* buffer, size_t size) { CopyOut(buffer, size, PfSystemDescription()); }

void GetAcrobatVersionString(char* buffer, size_t size) {
  ASInt16 major = 0, minor = 0;
  AVAppGetVersion(&major, &minor);
  // minor packs two parts: its high byte and low byte print as the second and third numbers. With
  // major 9 and minor 0x0102 the text reads 9.1.2.
  if (buffer && size)
    std::snprintf(buffer, size, " kvhost (host version %d.%d.%d)", (int)major, (int)(((ASUns16)minor >> 8) & 0xFF),
                  (int)((ASUns16)minor & 0xFF));
}

void GetProductVersionAndStatusString(char* buffer, size_t size) {
  // A fixed text made from constant numbers. KVLaunchEscapedURL uses it as the <ver> value.
  if (buffer && size) std::snprintf(buffer, size, "%03d:%02d.%d.%d.%03d:%04d", 4, 3, 0, 9, 4, 100);
}

ASBool KVLaunchEscapedURL(const char* url, ASBool confirm, void*) {
  // A null url launches nothing.
  if (!url) return 0;
  char version[kVersionSize];
  GetProductVersionAndStatusString(version, sizeof version);
  char os[kVersionSize], host[kVersionSize];
  GetOSVersion(os, sizeof os);
  GetAcrobatVersionString(host, sizeof host);
  std::string osValue;
  // osValue is the system text followed by the host text, the two cut together to 99 bytes.
  AppendCut(osValue, os, sizeof os);
  AppendCut(osValue, host, sizeof os);
  // Both start empty, so a lookup that writes nothing leaves an empty value for its placeholder.
  char osLang[kLangSize] = "", appLang[kLangSize] = "";
  GetSystemLang(osLang, sizeof osLang, 0);
  GetApplicationLang(appLang, sizeof appLang);
  std::string lang = CurrentLanguage();

  // Asks only when confirm is set and the address contains "<os>". The message names the host and
  // shows the exact system text that would be sent.
  if (confirm && std::strstr(url, "<os>")) {
    char line[kMessageSize];
    FormatMessageByKeyUTF8(nullptr, "uiimp.2.willsend.os", "System: %s", line, sizeof line, "s", osValue.c_str());
    // The address's host: after the first ":" and its slashes, up to the next "/".
    std::string address = url, hostPart;
    size_t colon = address.find(':');
    if (colon != std::string::npos) {
      size_t start = address.find_first_not_of('/', colon + 1);
      size_t end = start == std::string::npos ? std::string::npos : address.find('/', start);
      if (start != std::string::npos) hostPart = address.substr(start, end == std::string::npos ? end : end - start);
    }
    // When no host is found, up to 99 bytes of the whole address are named instead.
    if (hostPart.empty()) AppendCut(hostPart, url, kHostPartSize);
    char text[kURLSize];
    FormatMessageByKeyUTF8(nullptr, "uiimp.2.willsend.msg",
                           "Opening this page tells %s the following about your computer:\n%s\nGo on?", text,
                           sizeof text, "ss", hostPart.c_str(), line);
    // Any answer but the first button returns false without launching.
    if (KCtlAlertCustomButtons(CurrentProductString(kProductFullName), text, Msg("common.button.ok"),
                               Msg("common.button.cancel"), nullptr) != 1)
      return 0;
  }
  // The placeholders are replaced in this order, each in one pass. The list ends with the null the
  // substitution loop requires.
  return LaunchURLWithSubstitution(url, "<ver>", version, "<ext>", kKVExtensionCode, "<shortname>",
                                   CurrentProductString(kProductShortName), "<fullname>",
                                   CurrentProductString(kProductFullName), "<lang>", lang.c_str(), "<os>",
                                   osValue.c_str(), "<oslang>", osLang, "<applang>", appLang, nullptr);
}

// ---- manuals

ASInt32 FillManualFileName(char* buffer, size_t size, EManualType type, const char* language) {
  // The plug-in's own path with its file name stripped.
  char plugin[kManualNameSize] = "";
  PluginFileNameUTF8POSIXNative(plugin, (ASInt32)sizeof plugin);
  StripPluginFileName(plugin);
  std::string name;
  AppendCut(name, plugin, kManualNameSize);
  // Then " gd" or " gs", a space, the language and ".pdf", all cut to 299 bytes in total. The full
  // manual in "fr", for example, ends in " gd fr.pdf".
  AppendCut(name, type == kManualFull ? " gd" : " gs", kManualNameSize);
  AppendCut(name, " ", kManualNameSize);
  AppendCut(name, language ? language : CurrentLanguage().c_str(), kManualNameSize);
  AppendCut(name, ".pdf", kManualNameSize);
  // Cut again to the caller's size; the result is always 1.
  CopyOut(buffer, size, name);
  return 1;
}

ASBool KVManualExists(EManualType type, const char* language) {
  char path[kManualNameSize];
  FillManualFileName(path, sizeof path, type, language);
  if (PlatformStringIsExistingFile(path)) return 1;
  // With the first two modifier keys held, the maker's support sees which
  // file was missing.
  const ASUns32 both = AV_COMMAND | AV_OPTION;
  // The note shows only when both modifiers are held; either one alone stays silent.
  if ((AVSysGetModifiers() & both) == both) {
    std::string text;
    AppendCut(text, path, kMessageSize);
    AppendCut(text, " not found", kMessageSize);
    NoteMessageUTF8(text.c_str());
  }
  return 0;
}

AVDoc AVDocOpenFromPDDocAsHelpUTF8(PDDoc doc, const char* title) {
  HFT table = HostViewTable6();
  // The help open is used only when the view table exists and has the entry; otherwise the
  // document opens as an ordinary one.
  if (table && HFTEntryIsPresent(table, AVDocOpenFromPDDocAsHelpSEL)) {
    auto open = (AVDoc(*)(PDDoc, ASText))HFTGetEntry(table, AVDocOpenFromPDDocAsHelpSEL);
    HostTextHolder text(title);
    AVDoc view = open(doc, text.get());
    // A help view that opened is brought to the front.
    if (view) AVDocBringToFront(view);
    return view;
  }
  return AVDocOpenFromPDDocUTF8(doc, title);
}

void KUIKVHelp_AVDocClosed(AVDoc doc, void*) {
  // A null document matches neither slot, so it changes nothing.
  if (doc && doc == gettingStartedAVDoc) gettingStartedAVDoc = nullptr;
  if (doc && doc == onlineGuideAVDoc) onlineGuideAVDoc = nullptr;
}

ASInt32 OpenKVManual(ASBool asHelp, EManualType type, const char* language) {
  ASInt32 result = 0;
  DURING
    AVDoc* slot = SlotOf(type);
    // Help documents of their own are a thing of older hosts.
    if (HostMajor() >= 8) asHelp = 0;
    // An open manual is shown again at its first page rather than reopened. The language is not
    // checked here, so a manual already open is reused even when a different language is asked
    // for.
    if (*slot) {
      AVPageViewGoTo(AVDocGetPageView(*slot), 0);
      AVDocBringToFront(*slot);
      if (AVWindow window = AVDocGetAVWindow(*slot)) AVWindowBringToFront(window);
      result = 1;
    } else {
      char path[kManualNameSize];
      FillManualFileName(path, sizeof path, type, language);
      PDDoc doc = OpenExistingPDDocFromUtf8String(path);
      // A failed open reports the missing path and leaves the result 0.
      if (!doc) {
        std::string text;
        AppendCut(text, Msg("uiimp.2.manualmissingat"), kMessageSize);
        AppendCut(text, path, kMessageSize);
        ErrMessageUTF8(text.c_str());
      } else {
        AVDoc view = nullptr;
        DURING
          view = asHelp ? AVDocOpenFromPDDocAsHelpUTF8(doc, nullptr) : AVDocOpenFromPDDocUTF8(doc, nullptr);
        HANDLER
          PDDocClose(doc);
          RERAISE();
        END_HANDLER
        *slot = view;
        if (!gDocClosedRegistered) {
          gDocClosedRegistered = true;
          // Registered once, on the first successful open, so closed manual windows are forgotten
          // from then on.
          AVAppRegisterNotification(AVDocDidCloseNSEL, gExtensionID, (void*)KUIKVHelp_AVDocClosed, nullptr);
        }
        result = view ? 1 : 0;
      }
    }
  HANDLER
    AutoExceptionMessageUTF8(Msg("uiimp.2.task.openmanual"), ERRORCODE);
    result = 0;
  END_HANDLER
  return result;
}

// ---- the dialog's callbacks

void OpenManualClicked(SMacDialogInfo* dialog, EManualType type, const char* language) {
  // Records the choice in the dialog's values instead of opening the manual now. StartHelpCentre
  // opens it after the dialog closes.
  SKCab* values = KCtlExportCabForDialog(dialog);
  if (!values) return;
  // An absent .OpenLang means the current language.
  if (language) KCabPutStringCopy(values, ".OpenLang", language);
  else KCabRemove(values, ".OpenLang");
  KCabPutInt(values, ".OpenType", type);
}

ASInt32 ManualButton(SMacDialogInfo* dialog, EManualType type) {
  if (KVManualExists(type, nullptr)) {
    OpenManualClicked(dialog, type, nullptr);
    return kKCtlCallBackCommitTerminate;
  }
  // The English manual is offered only when the current language is not "en", that file exists,
  // and the user confirms.
  if (CurrentLanguage() != "en" && KVManualExists(type, "en") &&
      ConfirmMessageUTF8(Msg("uiimp.2.guide.missing.2"), 1)) {
    OpenManualClicked(dialog, type, "en");
    return kKCtlCallBackCommitTerminate;
  }
  ErrMessageUTF8(Msg("uiimp.2.guide.missing.1"));
  // Stop keeps the help centre open after the message.
  return kKCtlCallBackStop;
}

ASInt32 HelpGettingStartedButton(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  return ManualButton(dialog, kManualGettingStarted);
}

ASInt32 HelpManualButton(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) { return ManualButton(dialog, kManualFull); }

ASInt32 WebButton(SMacDialogInfo*, ASInt32, ASInt32, void* user) {
  // An address with no page gets a note and keeps the dialog open.
  if (!UrlHasPage(static_cast<const char*>(user))) {
    NoteMessageUTF8(Msg("uiimp.2.web.none"));
    return kKCtlCallBackStop;
  }
  // A cancelled "<os>" confirmation also returns false, and so leads to the cannot-open message
  // below.
  if (KVLaunchEscapedURL(static_cast<const char*>(user), 1, nullptr)) return kKCtlCallBackCommitTerminate;
  ErrMessageUTF8(Msg("uiimp.2.browser.cannotopen"));
  return kKCtlCallBackStop;
}

ASInt32 HelpAboutButton(SMacDialogInfo* dialog, ASInt32, ASInt32, void*) {
  // Marks .About so that StartHelpCentre opens the about box after this dialog is gone.
  if (SKCab* values = KCtlExportCabForDialog(dialog)) KCabPutBool(values, ".About", 1);
  return kKCtlCallBackCommitTerminate;
}

SKCtlElem* NewWebButton(SKCtlDialog* dialog, SKCtlElem* parent, const char* buttonText, const char* descText,
                        const char* urlText, KCtlActionCallBack callback) {
  // Returns null, adding nothing, when either text is empty, web access is hidden, or the address
  // fails UrlStringSpecified.
  if (!buttonText || !*buttonText || !descText || !*descText || gHideWebPageAccess || !UrlStringSpecified(urlText))
    return nullptr;
  // The button keeps its own copy of the address for as long as the description lives.
  char* address = KCtlCopyString(urlText);
  SKCtlElem* button = nullptr;
  DURING
    button = ButtonRow(dialog, parent, buttonText, descText, callback ? callback : WebButton, address);
    // The copy is handed to both callbacks: the click reads it, and the destroy trigger frees it.
    KCtlSetActionCallback(button, kKCtlTriggerDescriptionDestroyed, FreeWebButtonAddress, address);
  HANDLER
    if (!button) ASfree(address);
    RERAISE();
  END_HANDLER
  return button;
}

// ---- the dialog

ASBool StartHelpCentre() {
  // Loaded on first use and kept for the plug-in's life. Every run reuses and stores this same
  // cabinet.
  if (!gHelpSettings) gHelpSettings = LoadKVParametersNoNull(kHelpSettings);
  SKCab* settings = gHelpSettings;

  SKCtlDialog* d = KCtlNewDialog(Msg("dlg.help.title"), 0);
  ASInt32 result = kMacCancelId;
  DURING
    SKCtlElem* left = KCtlForceElementSize(260, 0, KCtlAddNewElement(d, kKCtlContainer, kKCtlFlagSameRow, -1,
                                                                     nullptr, nullptr));
    KCtlAddNewElementWithResourceRef(d, kKCtlIcon, kKCtlFlagSameRow, -1, kAboutIconResource, left);
    KCtlAddNewElement(d, kKCtlStaticText, 0, -1, Msg("dlg.help.1"), left);
    // The logo at 250 by 145 in the left column.
    RobotLogo(d, left, 250, 145);
    KCtlAddNewElement(d, kKCtlStaticText, kKCtlFlagHidden, -1, "  ", left);

    SKCtlElem* right = KCtlForceElementSize(270, 0, KCtlAddNewElement(d, kKCtlContainer, 0, -1, nullptr, nullptr));
    const char* guide = Msg("dlg.help.10");
    // Each manual button appears only when its label message is non-empty.
    if (guide && *guide) ButtonRow(d, right, guide, Msg("dlg.help.11"), HelpGettingStartedButton, nullptr);
    const char* manual = Msg("dlg.help.15");
    if (manual && *manual) ButtonRow(d, right, manual, Msg("dlg.help.16"), HelpManualButton, nullptr);
    ASInt16 major = HostMajor();
    // The External check box appears only for hosts 6 and 7. Its value later decides whether the
    // manual opens as a help document.
    if (major == 6 || major == 7)
      KCtlSetExportKey("External", KCtlAddNewElement(d, kKCtlCheckBox, 0, kHelpExternalId, Msg("dlg.help.80"), right));
    NewWebButton(d, right, Msg("dlg.help.30"), Msg("dlg.help.31"), Msg("url.webcentre"), nullptr);
    NewWebButton(d, right, Msg("dlg.help.40"), Msg("dlg.help.41"), Msg("url.upgrade"), nullptr);
    NewWebButton(d, right, Msg("dlg.help.50"), Msg("dlg.help.51"), Msg("url.home"), nullptr);
    ButtonRow(d, right, Msg("dlg.help.70"), Msg("dlg.help.71"), HelpAboutButton, nullptr);
    KCtlAddNewElement(d, kKCtlPushButton, kKCtlFlagOK, kMacOKId, Msg("common.button.close"), nullptr);

    // Clears what an earlier run left behind. .OpenLang needs no clearing, because
    // OpenManualClicked always sets or removes it along with .OpenType.
    KCabPutBool(settings, ".About", 0);
    KCabRemove(settings, ".OpenType");
    // settings is both the input and the output of the page.
    result = KCtlRunPage(d, nullptr, settings, settings, PDFCtlDialogProc, nullptr);
  HANDLER
    KCtlDestroyDialog(d);
    RERAISE();
  END_HANDLER

  if (KCabGetType(settings, ".OpenType") == kKCabTypeInt) {
    auto type = (EManualType)KCabGetInt(settings, ".OpenType", 0);
    // OpenKVManual reports its own failures; this message follows them.
    if (!OpenKVManual(KCabGetBool(settings, "External", 0), type, KCabGetString(settings, ".OpenLang")))
      ErrMessageUTF8(Msg("uiimp.2.guide.missing.1"));
  }
  // Stored after every run, OK or cancel.
  MergeAndStoreKVParameters(kHelpSettings, settings);
  KCtlDestroyDialog(d);
  // The about box opens only after the help centre has been destroyed.
  if (KCabGetBool(settings, ".About", 0)) AboutVelmora(nullptr);
  // True for any close but cancel, including a button that committed.
  return result != kMacCancelId;
}

KV_COMMAND_MODULE(.StartHelpCentre = StartHelpCentre)
