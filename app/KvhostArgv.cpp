// The command line read into a job: options as the table in
// KvhostOptions.cpp names them, values checked as far as the line alone
// tells, and the steps' order checked as a whole.
#include "app/KvhostArgv.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/KvhostOptions.h"

namespace {

bool TakesValue(const std::string& option) {
  const SKvhostOption* o = KvhostOption(option);
  return o && o->value;
}

// "N.M" with one or two digits each side and nothing else.
bool ParseVersion(const std::string& text, int* major, int* minor) {
  size_t dot = text.find('.');
  auto digits = [](const std::string& part) {
    if (part.empty() || part.size() > 2) return false;
    for (char c : part)
      if (!std::isdigit((unsigned char)c)) return false;
    return true;
  };
  if (dot == std::string::npos || !digits(text.substr(0, dot)) || !digits(text.substr(dot + 1))) return false;
  *major = std::atoi(text.substr(0, dot).c_str());
  *minor = std::atoi(text.substr(dot + 1).c_str());
  return *major >= 1;
}

// Steps that take the value of an earlier step: a --params or --set is for
// the next --command, --answers for the dialogs of later steps. One that
// nothing after it would use is a mistake in the command line.
bool StepsUseTheirInputs(const std::vector<SKvhostStep>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const SKvhostStep& s = steps[i];
    if (s.option != "--params" && s.option != "--set" && s.option != "--answers") continue;
    bool used = false;
    for (size_t j = i + 1; j < steps.size() && !used; ++j) {
      const std::string& later = steps[j].option;
      if (s.option == "--params") {
        if (later == "--params") break;
        used = later == "--command";
      } else if (s.option == "--set") {
        used = later == "--command";
      } else {
        used = later == "--menu" || later == "--play" || later == "--replay" || later == "--command";
      }
    }
    if (!used) {
      if (s.option == "--params")
        std::fprintf(stderr,
                     "kvhost: --params %s: no --command follows it to use these parameters; --params gives the "
                     "parameters of the --command after it: put it before the --command it is for\n",
                     KvhostShown(s.value).c_str());
      else if (s.option == "--set")
        std::fprintf(stderr,
                     "kvhost: --set %s: no --command follows it to use this parameter; --set gives a parameter of "
                     "the --command after it: put it before the --command it is for\n",
                     KvhostShown(s.value).c_str());
      else
        std::fprintf(stderr,
                     "kvhost: --answers %s: no --menu, --play, --replay or --command follows it; --answers answers "
                     "the dialogs of the steps after it: put it before them\n",
                     KvhostShown(s.value).c_str());
      return false;
    }
  }
  return true;
}

// A --save saves the active document as it stands at its place: in a run
// that saves, a step after the last save would do work that nothing saves.
bool SavesComeAfterTheirWork(const std::vector<SKvhostStep>& steps) {
  size_t lastSave = steps.size(), lastRun = steps.size();
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].option == "--save" || steps[i].option == "--save-all") lastSave = i;
    if (KvhostRunsCommands(steps[i].option)) lastRun = i;
  }
  if (lastSave == steps.size() || lastRun == steps.size() || lastRun < lastSave) return true;
  const SKvhostStep& save = steps[lastSave];
  const SKvhostStep& run = steps[lastRun];
  if (save.option == "--save")
    std::fprintf(stderr,
                 "kvhost: --save %s comes before %s %s, whose result nothing saves; --save saves the active document "
                 "at the point it stands: put it after the --command whose result it is\n",
                 KvhostShown(save.value).c_str(), run.option.c_str(), KvhostShown(run.value).c_str());
  else
    std::fprintf(stderr,
                 "kvhost: --save-all %s comes before %s %s, whose result nothing saves; --save-all saves the "
                 "documents as they stand at its point: put it after the steps whose results it saves\n",
                 KvhostShown(save.value).c_str(), run.option.c_str(), KvhostShown(run.value).c_str());
  return false;
}

// "KEY=VALUE" with a key; the value's kind is the command's to read.
// Spaces around the "=" or at either end are shown, as they would be read
// as part of the key or of the value.
bool GoodSetting(const std::string& setting) {
  size_t eq = setting.find('=');
  if (eq != std::string::npos && eq > 0) {
    const std::string key = setting.substr(0, eq), value = setting.substr(eq + 1);
    auto spaced = [](const std::string& t) {
      return !t.empty() && (std::isspace((unsigned char)t.front()) || std::isspace((unsigned char)t.back()));
    };
    if (!spaced(key) && !spaced(value)) return true;
    auto trimmed = [](std::string t) {
      while (!t.empty() && std::isspace((unsigned char)t.back())) t.pop_back();
      size_t from = 0;
      while (from < t.size() && std::isspace((unsigned char)t[from])) ++from;
      return t.substr(from);
    };
    std::string stray;
    if (spaced(key)) stray = "the key \"" + KvhostShown(key) + "\"";
    if (spaced(value)) stray += (stray.empty() ? "the value \"" : " and the value \"") + KvhostShown(value) + "\"";
    std::fprintf(stderr,
                 "kvhost: --set \"%s\": spaces stand at the ends of %s, and would be read as part of %s; write "
                 "--set %s=%s\n",
                 KvhostShown(setting).c_str(), stray.c_str(), spaced(key) && spaced(value) ? "them" : "it",
                 KvhostShown(trimmed(key)).c_str(), KvhostShown(trimmed(value)).c_str());
    return false;
  }
  if (eq == std::string::npos)
    std::fprintf(stderr, "kvhost: --set %s: KEY=VALUE is needed, such as --set FitAcross=2\n",
                 KvhostShown(setting).c_str());
  else
    std::fprintf(stderr, "kvhost: --set %s: the key is missing before \"=\", such as --set FitAcross=2\n",
                 KvhostShown(setting).c_str());
  return false;
}

// "--set TrimBy=5 mm": the shell gives "mm" as a word of its own, which
// would be opened as a file while the length is read as points. False
// (said) when word is a unit that stands just after a --set's number.
bool UnitApart(const std::vector<SKvhostStep>& steps, const std::string& before, const std::string& word) {
  static const std::set<std::string> kUnits = {"mm", "cm", "in", "pt", "inch", "inches", "points"};
  if (!kUnits.count(word) || steps.empty() || steps.back().option != "--set") return true;
  const std::string& setting = steps.back().value;
  if (before != setting && before != "--set=" + setting) return true;
  if (setting.empty() || !std::isdigit((unsigned char)setting.back())) return true;
  struct stat st;
  if (stat(word.c_str(), &st) == 0) return true;  // a file of that name is there: a file was meant
  std::fprintf(stderr,
               "kvhost: --set %s %s: \"%s\" stands apart, so it would be opened as a file and %s read as points; "
               "write the unit joined to the number: --set %s%s\n",
               KvhostShown(setting).c_str(), KvhostShown(word).c_str(), KvhostShown(word).c_str(),
               KvhostShown(setting.substr(setting.find('=') + 1)).c_str(), KvhostShown(setting).c_str(),
               KvhostShown(word).c_str());
  return false;
}

// More would be a run, not a look.
constexpr int kMostPreviewSheets = 1000;

// A preview saves nothing and leaves the inputs as they are: a line that
// asks for more is a usage error, said before anything runs.
bool PreviewLineOk(const SKvhostJob& o) {
  if (o.preview.empty()) {
    if (o.previewSheets == 0) return true;
    std::fprintf(stderr, "kvhost: --preview-sheets: give --preview PATH too, the file the sheets go to\n");
    return false;
  }
  bool command = false;
  for (const SKvhostStep& s : o.steps) {
    command = command || s.option == "--command";
    if (s.option == "--save" || s.option == "--save-all" || s.option == "--menu" || s.option == "--play" ||
        s.option == "--replay") {
      std::fprintf(stderr,
                   "kvhost: --preview writes the first sheets only and changes nothing else, so it takes no %s; "
                   "leave --preview out to run and save\n",
                   s.option.c_str());
      return false;
    }
  }
  if (!command) {
    std::fprintf(stderr, "kvhost: --preview shows the sheets of a --command: name one, such as --command Nup\n");
    return false;
  }
  if (o.ui) {
    std::fprintf(stderr, "kvhost: --preview writes a file and ends; it does not go with --ui\n");
    return false;
  }
  for (const std::string& f : o.files)
    if (KvhostSameFile(f, o.preview)) {
      std::fprintf(stderr, "kvhost: --preview %s is an input: the input is never written; give another file\n",
                   KvhostShown(o.preview).c_str());
      return false;
    }
  return true;
}

}  // namespace

bool KvhostParseArgv(int argc, char** argv, SKvhostJob* o) {
  if (argc < 2) {
    // Nothing asked is no run: the user is shown what may be asked.
    std::fputs(KvhostUsage().c_str(), stderr);
    return false;
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(KvhostUsage().c_str(), stdout);
      std::exit(0);
    }
    if (a.size() > 1 && a[0] == '-' && a[1] != '-') {
      // "-v", "-o": the letter of another program's option; "-save": an
      // option of this one with one dash.
      const std::string name = a.substr(0, a.find('='));
      std::string meant;
      if (const SKvhostOption* l = KvhostLetterOption(name)) meant = l->name;
      const std::string twoDashes = "-" + name;
      if (meant.empty() && KvhostOption(twoDashes)) meant = twoDashes;
      if (!meant.empty())
        std::fprintf(stderr,
                     "kvhost: unknown option %s; options take two dashes: did you mean %s? (--help lists the "
                     "options)\n",
                     KvhostShown(a).c_str(), meant.c_str());
      else
        std::fprintf(stderr,
                     "kvhost: unknown option %s; options take two dashes, such as --save (a file whose name "
                     "begins with \"-\" is named ./%s)\n%s",
                     KvhostShown(a).c_str(), KvhostShown(a).c_str(), KvhostUsage().c_str());
      return false;
    }
    if (a.rfind("--", 0) != 0) {
      if (!UnitApart(o->steps, i > 1 ? argv[i - 1] : "", a)) return false;
      o->files.push_back(a);
      continue;
    }
    // --opt=value is --opt value; in --set=KEY=VALUE the first "=" joins.
    std::string value;
    const size_t joined = a.find('=');
    if (joined != std::string::npos) {
      value = a.substr(joined + 1);
      a = a.substr(0, joined);
      if (!TakesValue(a)) {
        if (KvhostOption(a))
          std::fprintf(stderr, "kvhost: %s takes no value\n", a.c_str());
        else
          KvhostSayUnknownOption(a);
        return false;
      }
      if (value.empty()) {
        std::fprintf(stderr, "kvhost: %s needs a value\n", a.c_str());
        return false;
      }
    } else if (TakesValue(a)) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kvhost: %s needs a value\n", a.c_str());
        return false;
      }
      value = argv[++i];
    }
    if (a == "--set" && !GoodSetting(value)) return false;
    if (a == "--page" && !KvhostPageText(value) &&
        (value.find_first_not_of("0123456789") != std::string::npos || std::atol(value.c_str()) < 1)) {
      std::fprintf(stderr,
                   "kvhost: --page %s: a page number is needed, counted from 1, such as --page 2, or a text "
                   "such as --page last or --page last-1\n",
                   KvhostShown(value).c_str());
      return false;
    }
    if (a == "--prefs") {
      o->prefs = value;
    } else if (a == "--plugin") {
      o->plugin = value;
    } else if (a == "--host-version") {
      if (!ParseVersion(value, &o->major, &o->minor)) {
        std::fprintf(stderr, "kvhost: --host-version wants N.M (such as 9.0), not %s\n", KvhostShown(value).c_str());
        return false;
      }
    } else if (a == "--static-id") {
      o->staticId = true;
    } else if (a == "--ui") {
      o->ui = true;
    } else if (a == "--ui-port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (!end || *end || port < 0 || port > 65535 || value.empty()) {
        std::fprintf(stderr, "kvhost: --ui-port wants a port number from 0 to 65535, not %s\n",
                     KvhostShown(value).c_str());
        return false;
      }
      o->uiPort = (int)port;
    } else if (a == "--preview") {
      o->preview = value;
    } else if (a == "--preview-sheets") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (!end || *end || value.empty() || n < 1 || n > kMostPreviewSheets) {
        std::fprintf(stderr, "kvhost: --preview-sheets wants a number of sheets from 1 to %d, not %s\n",
                     kMostPreviewSheets, KvhostShown(value).c_str());
        return false;
      }
      o->previewSheets = (int)n;
    } else if (a == "--quiet") {
      o->quiet = true;
    } else if (a == "--version") {
      o->version = true;
    } else if (KvhostOption(a) && KvhostOption(a)->step) {
      o->steps.push_back({a, value});
    } else {
      KvhostSayUnknownOption(a);
      return false;
    }
  }
  return StepsUseTheirInputs(o->steps) && SavesComeAfterTheirWork(o->steps) && PreviewLineOk(*o);
}
