// Writes the platform's font tables: for each face named on the command line,
// its vertical metrics and the advance of every character it maps, in the
// face's design units, read with FreeType. The platform library compiles the
// result, so that it measures text as the viewer's page draws it without
// linking FreeType itself.
//
//   kvfonttable OUT.cpp NAME=FILE.ttf [NAME=FILE.ttf ...]
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  unsigned long cp;
  long advance;
};

bool WriteFace(FT_Library lib, const std::string& name, const std::string& file, std::ostream& out) {
  FT_Face face = nullptr;
  if (FT_New_Face(lib, file.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "kvfonttable: cannot read the font %s\n", file.c_str());
    return false;
  }
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    std::fprintf(stderr, "kvfonttable: %s is not a scalable font\n", file.c_str());
    FT_Done_Face(face);
    return false;
  }
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    std::fprintf(stderr, "kvfonttable: %s has no Unicode character map\n", file.c_str());
    FT_Done_Face(face);
    return false;
  }
  std::vector<Entry> entries;
  FT_UInt glyph = 0;
  for (FT_ULong cp = FT_Get_First_Char(face, &glyph); glyph != 0; cp = FT_Get_Next_Char(face, cp, &glyph)) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
      std::fprintf(stderr, "kvfonttable: no advance for U+%04lX in %s\n", cp, file.c_str());
      FT_Done_Face(face);
      return false;
    }
    if (advance < 0 || advance > 0xFFFF) {
      std::fprintf(stderr, "kvfonttable: the advance of U+%04lX in %s does not fit the table\n", cp, file.c_str());
      FT_Done_Face(face);
      return false;
    }
    entries.push_back(Entry{cp, (long)advance});
  }
  // Runs of consecutive characters share one range record.
  std::ostringstream ranges, advances;
  size_t rangeCount = 0;
  for (size_t i = 0; i < entries.size();) {
    size_t j = i + 1;
    while (j < entries.size() && entries[j].cp == entries[j - 1].cp + 1 && j - i < 0xFFFF) ++j;
    ranges << "  {0x" << std::hex << entries[i].cp << std::dec << ", " << (j - i) << ", " << i << "},\n";
    ++rangeCount;
    i = j;
  }
  for (size_t i = 0; i < entries.size(); ++i) advances << entries[i].advance << ((i % 16 == 15) ? ",\n" : ", ");

  out << "// " << face->family_name << " " << face->style_name << ", from " << file << "\n";
  out << "static const PfFaceRange k" << name << "Ranges[] = {\n" << ranges.str() << "};\n";
  out << "static const uint16_t k" << name << "Advances[] = {\n" << advances.str() << "\n};\n";
  long lineGap = face->height - (face->ascender - face->descender);
  out << "extern const PfFaceData kPf" << name << ";\n";
  out << "const PfFaceData kPf" << name << " = {\"" << face->family_name << " " << face->style_name << "\", "
      << face->units_per_EM << ", " << face->ascender << ", " << -face->descender << ", "
      << (lineGap > 0 ? lineGap : 0) << ", " << face->max_advance_width << ", k" << name << "Ranges, " << rangeCount
      << ", k" << name << "Advances, " << entries.size() << "};\n\n";
  FT_Done_Face(face);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kvfonttable OUT.cpp NAME=FILE.ttf [NAME=FILE.ttf ...]\n");
    return 2;
  }
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) {
    std::fprintf(stderr, "kvfonttable: FreeType did not start\n");
    return 1;
  }
  std::ostringstream out;
  out << "// Written by kvfonttable at build time; do not edit.\n#include \"platform/PfFontData.h\"\n\n";
  bool ok = true;
  for (int i = 2; i < argc && ok; ++i) {
    std::string arg = argv[i];
    size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "kvfonttable: expected NAME=FILE, got %s\n", argv[i]);
      ok = false;
      break;
    }
    ok = WriteFace(lib, arg.substr(0, eq), arg.substr(eq + 1), out);
  }
  FT_Done_FreeType(lib);
  if (!ok) return 1;
  // Written whole or not at all, so that a failed run leaves no half table.
  std::string path = argv[1], tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << out.str();
    if (!f.good()) {
      std::fprintf(stderr, "kvfonttable: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "kvfonttable: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
