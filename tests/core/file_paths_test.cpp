/*
 * Drives ss_fname with two tables of file identities and optional directory and settings records,
 * and checks the folder helpers ss_squeeze and ss_mkpath. The small builders make blank-padded
 * identities and records, and path_of turns each result into a plain string, or "<refused>" for a
 * zero length, so that good and refused cases compare alike. Expected names depend on the
 * environment variable VORN_0SA_PATH and on the process id, so the first test clears the variable,
 * calls ss_init, and computes the process id parts at run time.
 */
#include "core/file_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/system_services.h"
#include "support/test_env.h"

namespace vorn {
namespace {

// Fields have a fixed width and no terminator: longer text is cut and shorter text is padded with
// blanks. "T 1" in a field of 8 becomes "T 1" and five blanks.
void put(char* field, size_t width, const char* text) {
  const size_t n = std::min(width, std::strlen(text));
  std::memcpy(field, text, n);
  std::memset(field + n, ' ', width - n);
}

// The text is measured with strlen, so a NUL inside a field cannot be passed here; a test that
// needs one writes it into the result afterwards.
FileIdentity ident(const char* owner, const char* name, uint8_t kind, const char* db = "DB1",
                   const char* version = "", const char* tapp = "", const char* tver = "", uint32_t instance = 0) {
  FileIdentity f;
  put(f.owner, 3, owner);
  put(f.name, 8, name);
  put(f.database, 3, db);
  put(f.version, 2, version);
  put(f.target_app, 3, tapp);
  put(f.target_ver, 2, tver);
  f.dir_kind = kind;
  f.instance = instance;
  return f;
}

// A SYSDIR entry (576 bytes) or SYSDFLT record (572) with the fields the
// path builder reads.
struct Record {
  uint8_t bytes[576];
  // Starting from blanks makes each field that a test does not set read as blank, not as zeros.
  Record() { std::memset(bytes, ' ', sizeof bytes); }
  // Copies the text without its NUL, so the bytes behind it stay blank. Nothing checks the range:
  // off plus the text length must stay within 576. Returning the record lets several fields be set
  // in one chain.
  Record& at(size_t off, const char* text) {
    std::memcpy(bytes + off, text, std::strlen(text));
    return *this;
  }
};

const std::string kRoot = "/data root";  // a blank in the root stays
// Points into kRoot, so it must stay below it: objects of one source file are initialised from top
// to bottom. The length leaves the NUL out, unlike the one ss_fname returns.
const txt_desc kRootDesc{static_cast<uint16_t>(kRoot.size()), kRoot.c_str()};

std::string path_of(const FileIdentity& f, const Record* dir = nullptr, const Record* settings = nullptr) {
  const txt_desc d = ss_fname(f, kRootDesc, dir ? dir->bytes : nullptr, settings ? settings->bytes : nullptr);
  if (d.len == 0) return "<refused>";
  // The returned length counts the closing NUL. The check proves it is there, and the next line
  // drops it from the string.
  EXPECT_EQ(d.text[d.len - 1], '\0');
  return std::string(d.text, d.len - 1);
}

// The format decides the padding, as the cases need both forms: process id 0x1A2B gives "1A2B"
// with "%X" and "01A2B" with "%05X".
std::string hex_pid(const char* fmt) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, static_cast<unsigned>(getpid()));
  return buf;
}

TEST(FilePaths, EveryCaseOfTheTable) {
  // A value left over in the environment would replace the root in the "system file" case, which
  // expects kRoot.
  unsetenv("VORN_0SA_PATH");
  ss_init();
  Record dir_db2;
  dir_db2.at(0, "DB2");
  Record dir_root;
  // The database name lies at offset 0 and the root at offset 52. Session, system and message
  // files are expected under kRoot even when this record is given.
  dir_root.at(0, "DB2").at(52, "/srv/files");
  Record settings_root;
  // The blanks around the root and its last slash must go: the expected path starts with
  // "/settings/root/DB1". When the directory record has a root too, that one wins.
  settings_root.at(33, "  /settings/root/  ");
  Record settings_em;
  // The root behind "EM=" counts for kinds 3 and 4 of a 0AD file; kind 1 with the same record
  // stays under kRoot.
  settings_em.at(289, "EM=/em root");

  // A null record pointer means that no such record is passed. Temporary names show a special
  // rule: their blanks turn into zeros, where other names lose them, so "T 1" in its field of 8
  // becomes "T0100000". The instance follows in hex with at least two digits, so 3 gives ".03" and
  // 0x1A5 gives ".1A5", and then the process id in at least five.
  struct Case {
    const char* what;
    FileIdentity file;
    const Record* dir;
    const Record* settings;
    std::string expected;
  } cases[] = {
      {"session file", ident("ABC", "SESS0001", 7), &dir_root, nullptr, kRoot + "/Sess/SESS0001"},
      {"restructure copy", ident("0DN", "CUSTOMER", 1), nullptr, nullptr,
       kRoot + "/Data/" + hex_pid("%X") + "CUSTOMER"},
      {"system file", ident("0SA", "USER", 1), &dir_root, nullptr, kRoot + "/0SA/Data/USER"},
      {"temporary file", ident("ABC", "ABC", 1, "DB1", "", "", "", 3), nullptr, nullptr,
       kRoot + "/ABC/Tmpdata/ABC00000.03" + hex_pid("%05X")},
      {"temporary file, record root", ident("ABC", "T 1", 1, "DB1", "", "", "", 0x1A5), &dir_root, nullptr,
       "/srv/files/ABC/Tmpdata/T01" + std::string("00000") + ".1A5" + hex_pid("%05X")},
      {"design file", ident("0AD", "PROCESS", 1, "", "00", "XYZ", "01"), nullptr, nullptr,
       kRoot + "/01/XYZ/Data/PROCESS"},
      {"compiled process, EM root", ident("0AD", "EMFILE", 3, "", "00", "XYZ", "01"), nullptr, &settings_em,
       "/em root/01/XYZ/Em/EMFILE"},
      {"debug file, EM root", ident("0AD", "DBGFILE", 4, "", "00", "XYZ", "01"), nullptr, &settings_em,
       "/em root/01/XYZ/Dbg/DBGFILE"},
      {"design data file ignores EM root", ident("0AD", "FILE", 1, "", "00", "XYZ", "01"), nullptr, &settings_em,
       kRoot + "/01/XYZ/Data/FILE"},
      {"message file", ident("0LA", "MESSAGE", 1, "", "00"), &dir_root, nullptr, kRoot + "/00/0LA/Data/MESSAGE"},
      {"application file", ident("ABC", "CUSTOMER", 1), nullptr, nullptr, kRoot + "/DB1/ABC/Data/CUSTOMER"},
      {"database from the directory record", ident("ABC", "CUSTOMER", 2), &dir_db2, nullptr,
       kRoot + "/DB2/ABC/Struct/CUSTOMER"},
      {"root from the directory record", ident("ABC", "CUSTOMER", 8), &dir_root, &settings_root,
       "/srv/files/DB2/ABC/Newdata/CUSTOMER"},
      {"root from the settings record", ident("ABC", "CUSTOMER", 6), nullptr, &settings_root,
       "/settings/root/DB1/ABC/Print/CUSTOMER"},
      {"blanks squeezed from identities", ident("A C", "MY FILE", 5, "D 1"), nullptr, nullptr,
       kRoot + "/D1/AC/Portdata/MYFILE"},
      {"blank database", ident("ABC", "CUSTOMER", 1, ""), nullptr, nullptr, kRoot + "/ABC/Data/CUSTOMER"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_of(c.file, c.dir, c.settings), c.expected) << c.what;

  // Set after ss_init and expected to work at once, so the variable may not be read just at
  // start-up. It is removed again so that later tests in this process do not see it.
  setenv("VORN_0SA_PATH", "/sa", 1);
  EXPECT_EQ(path_of(ident("0SA", "SYSPARM", 1)), "/sa/0SA/Data/SYSPARM");
  unsetenv("VORN_0SA_PATH");
}

// Identity fields never lead out of their place, and roots from records
// must be absolute and free of NULs.
TEST(FilePaths, RefusedIdentitiesAndRoots) {
  FileIdentity nul_db = ident("ABC", "CUSTOMER", 1);
  // The NUL sits between two letters, where reading the field as terminated text would give the
  // shorter name "D".
  nul_db.database[1] = '\0';
  Record relative_dir;
  relative_dir.at(0, "DB1").at(52, "files/here");
  Record relative_settings;
  // A drive path does not begin with a slash and so counts as relative.
  relative_settings.at(33, "C:\\vorn\\data");
  Record relative_em;
  relative_em.at(289, "EM=em");
  Record dotdot_db;
  // The identity in this case has the valid database DB1, so the refusal must come from checking
  // the name in the record.
  dotdot_db.at(0, "..");
  // Roots a terminated text would cut short: padded with NULs, or one inside.
  Record nul_padded_dir;
  nul_padded_dir.at(0, "DB1").at(52, "/srv/x");
  // "/srv/x" fills bytes 52 to 57, so the NULs begin right behind it at 58 and run up to 307.
  std::memset(nul_padded_dir.bytes + 58, 0, 250);
  Record nul_inside_settings;
  nul_inside_settings.at(33, "/srv/ y");
  // The root starts at 33, so byte 38 is the blank in front of the "y": text follows the NUL.
  nul_inside_settings.bytes[38] = '\0';
  Record nul_em;
  nul_em.at(289, "EM=/em/ ");
  // "EM=" starts at 289 and "/em/" at 292, so byte 296 is the first one behind the last slash.
  nul_em.bytes[296] = '\0';

  // Each row spoils one field or root. The name " . . " shows that the check must hold for the
  // squeezed text: without its blanks it is "..".
  struct Case {
    const char* what;
    FileIdentity file;
    const Record* dir;
    const Record* settings;
  } cases[] = {
      {"database ..", ident("ABC", "CUSTOMER", 1, ".."), nullptr, nullptr},
      {"database ../", ident("ABC", "CUSTOMER", 1, "../"), nullptr, nullptr},
      {"database with NUL", nul_db, nullptr, nullptr},
      {"directory record database ..", ident("ABC", "CUSTOMER", 1), &dotdot_db, nullptr},
      {"owner with backslash", ident("A\\B", "CUSTOMER", 1), nullptr, nullptr},
      {"owner .", ident(".", "CUSTOMER", 1), nullptr, nullptr},
      {"name with slash", ident("ABC", "A/B", 1), nullptr, nullptr},
      {"name of dots and blanks", ident("ABC", " . . ", 1), nullptr, nullptr},
      {"session key", ident("ABC", "../../X", 7), nullptr, nullptr},
      {"restructure name", ident("0DN", "/ETC", 1), nullptr, nullptr},
      {"system file name", ident("0SA", "..", 1), nullptr, nullptr},
      {"temporary name", ident("ABC", "A/B", 1, "DB1", "", "", "", 2), nullptr, nullptr},
      {"target version", ident("0AD", "PROCESS", 1, "", "00", "XYZ", ".."), nullptr, nullptr},
      {"target application", ident("0AD", "PROCESS", 1, "", "00", "X/Z", "01"), nullptr, nullptr},
      {"message file version", ident("0LA", "MESSAGE", 1, "", ".."), nullptr, nullptr},
      {"relative directory root", ident("ABC", "CUSTOMER", 1), &relative_dir, nullptr},
      {"relative settings root", ident("ABC", "CUSTOMER", 1), nullptr, &relative_settings},
      {"relative EM root", ident("0AD", "EMFILE", 3, "", "00", "XYZ", "01"), nullptr, &relative_em},
      {"directory root padded with NULs", ident("ABC", "CUSTOMER", 1), &nul_padded_dir, nullptr},
      {"settings root with a NUL", ident("ABC", "CUSTOMER", 1), nullptr, &nul_inside_settings},
      {"EM root with a NUL", ident("0AD", "EMFILE", 3, "", "00", "XYZ", "01"), nullptr, &nul_em},
  };
  for (const Case& c : cases) EXPECT_EQ(path_of(c.file, c.dir, c.settings), "<refused>") << c.what;
}

TEST(FilePaths, SqueezeRemovesEveryBlank) {
  char text[] = " a b  c ";
  // The count is what is left, not what was removed: three letters and the closing NUL make 4.
  EXPECT_EQ(ss_squeeze(text), 4);
  EXPECT_STREQ(text, "abc");
}

TEST(FilePaths, MakePathCreatesTheDirectoriesButNotTheFile) {
  test::TempDataRoot root;
  const std::string file = root.path() + "/a/b/file.dat";
  // Takes the path of the file itself; the last part is left out when the folders are made.
  EXPECT_TRUE(ss_mkpath(file.c_str()));
  struct stat st;
  ASSERT_EQ(stat((root.path() + "/a/b").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(stat(file.c_str(), &st), 0);
  EXPECT_TRUE(ss_mkpath(file.c_str()));  // all there already

  // The temporary stream is closed at the end of this statement, so the file is on disk before
  // ss_mkpath meets it.
  std::ofstream(root.path() + "/plain") << "x";
  EXPECT_FALSE(ss_mkpath((root.path() + "/plain/sub/file.dat").c_str()));
  // A plain file where the file's own folder should be is no folder either.
  EXPECT_FALSE(ss_mkpath((root.path() + "/plain/file.dat").c_str()));
}

}  // namespace
}  // namespace vorn
