// The set-up scripts' handling of ODBC data sources and of the test servers' login.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SetupScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-setup-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs a bash snippet with the project's script helpers at hand; its exit status.
  int Bash(const std::string& env, const std::string& snippet) {
    const std::string script = dir_ + "/snippet.sh";
    std::ofstream(script) << "set -euo pipefail\nQM_ROOT='" << QM_SOURCE_DIR << "'\n" << snippet << "\n";
    const std::string cmd = "env " + env + " bash '" + script + "' </dev/null >'" + dir_ + "/out.log' 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string dir_;
};

TEST_F(SetupScripts, SampleSourceGoesWhereUnixOdbcReadsAndOnlyOurStaleEntryIsRepaired) {
  if (std::system("command -v odbcinst >/dev/null && command -v sqlite3 >/dev/null") != 0) GTEST_SKIP() << "no unixODBC";
  const std::string ini = dir_ + "/odbc/user.ini";
  fs::create_directories(dir_ + "/odbc");
  fs::create_directories(dir_ + "/elsewhere");
  const std::string theirs =
      "[Theirs]\nDriver=SQLite3\nDatabase=/nowhere/theirs.db\n\n"
      "[QuarrymindSample]\nDriver=SQLite3\nDescription=Quarrymind sample database\nDatabase=" + dir_ + "/gone/sample.db\n"
      "Timeout=100\n\n[After]\nDatabase=/nowhere/after.db\n";
  std::ofstream(ini) << theirs;
  // $HOME points elsewhere: nothing may land there; unixODBC reads $ODBCINI here.
  fs::create_directories(dir_ + "/sys");
  std::ofstream(dir_ + "/sys/odbcinst.ini") << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
  const std::string env = "HOME='" + dir_ + "/elsewhere' ODBCINI='" + ini + "' ODBCSYSINI='" + dir_ + "/sys' XDG_DATA_HOME='" +
                          dir_ + "/data'";
  const std::string run = "source \"$QM_ROOT/scripts/lib/sample.sh\"\nqm_sample_register\n";
  ASSERT_EQ(Bash(env, run), 0) << Read(dir_ + "/out.log");
  const std::string db = dir_ + "/data/quarrymind/sample.db";
  EXPECT_TRUE(fs::exists(db));
  // It says where the database and the entry went: the file odbcinst -j names.
  const std::string reads = ", the user data-source file unixODBC reads for this account (odbcinst -j)\n";
  EXPECT_EQ(Read(dir_ + "/out.log"), "Sample database: made " + db + "\nODBC data source QuarrymindSample: pointed at " +
                                         db + " in " + ini + reads);
  std::string want = theirs;
  want.replace(want.find(dir_ + "/gone/sample.db"), (dir_ + "/gone/sample.db").size(), db);
  EXPECT_EQ(Read(ini), want);  // the stale path repaired in place, nothing else changed
  EXPECT_TRUE(fs::is_empty(dir_ + "/elsewhere"));
  struct stat st {};
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second run changes nothing; an entry of that name that is not ours is left alone.
  ASSERT_EQ(Bash(env, run), 0) << Read(dir_ + "/out.log");
  EXPECT_EQ(Read(ini), want);
  EXPECT_NE(Read(dir_ + "/out.log").find("QuarrymindSample: registered in " + ini + " already"), std::string::npos)
      << Read(dir_ + "/out.log");
  const std::string notOurs = "[QuarrymindSample]\nDriver=SQLite3\nDescription=mine\nDatabase=/nowhere/mine.db\n";
  std::ofstream(ini) << notOurs;
  ASSERT_EQ(Bash(env, run), 0) << Read(dir_ + "/out.log");
  EXPECT_EQ(Read(ini), notOurs);
  EXPECT_NE(Read(dir_ + "/out.log").find(ini + " holds an entry of that name that scripts/run did not write"),
            std::string::npos)
      << Read(dir_ + "/out.log");
  // A file of no entry of that name gets one.
  fs::remove(ini);
  ASSERT_EQ(Bash(env, run), 0) << Read(dir_ + "/out.log");
  EXPECT_EQ(Read(dir_ + "/out.log"), "Sample database: " + db + " (there already)\n"
                                     "ODBC data source QuarrymindSample: registered in " + ini + reads);
  EXPECT_NE(Read(ini).find("Database=" + db + "\n"), std::string::npos) << Read(ini);
}

// Started from a shell pointed at the test servers' ODBC files, scripts/run names their
// sample entry as the servers' script's and leaves it alone.
TEST_F(SetupScripts, TheTestServersSampleEntryIsNamedAsTheirs) {
  if (std::system("command -v odbcinst >/dev/null && command -v sqlite3 >/dev/null") != 0) GTEST_SKIP() << "no unixODBC";
  const std::string srv = dir_ + "/srv";
  fs::create_directories(dir_ + "/home");
  const std::string env = "HOME='" + dir_ + "/home' XDG_DATA_HOME='" + dir_ + "/data' QM_SERVERS_DIR='" + srv + "'";
  ASSERT_EQ(Bash(env, "source \"$QM_ROOT/scripts/lib/servers.sh\"\nqm__odbc_config\n"
                      "source \"$QM_ROOT/scripts/lib/sample.sh\"\nqm_sample_register\n"),
            0)
      << Read(dir_ + "/out.log");
  const std::string ini = srv + "/odbc/user.ini", before = Read(ini);
  const std::string out = Read(dir_ + "/out.log");
  EXPECT_NE(out.find("ODBC data source QuarrymindSample: " + ini +
                     " is the test servers' ODBC file; its entry, written by scripts/lib/servers.sh, is left as it is "
                     "(database " + srv + "/sqlite/sample.db)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("of your own"), std::string::npos) << out;
  EXPECT_EQ(out.find("did not write"), std::string::npos) << out;
  ASSERT_EQ(Bash(env, "source \"$QM_ROOT/scripts/lib/servers.sh\"\nsource \"$QM_ROOT/scripts/lib/sample.sh\"\n"
                      "qm_sample_register\n"),
            0);
  EXPECT_EQ(Read(ini), before);
}

TEST_F(SetupScripts, TheTestPasswordNeverReachesACommandLine) {
  // Stand-ins for the PostgreSQL programs record their arguments and what they read.
  const std::string bin = dir_ + "/bin";
  fs::create_directories(bin);
  fs::create_directories(dir_ + "/srv/pg");
  std::ofstream(dir_ + "/srv/pg/PG_VERSION") << "15\n";
  const std::string log = dir_ + "/args.log", in = dir_ + "/stdin.log";
  std::ofstream(bin + "/pg_ctl") << "#!/bin/sh\nexit 0\n";
  std::ofstream(bin + "/psql") << "#!/bin/sh\necho \"$*\" >>'" << log << "'\ncat >>'" << in << "'\n";
  for (const char* p : {"/pg_ctl", "/psql"}) fs::permissions(bin + p, fs::perms::all);
  fs::permissions(dir_, fs::perms::all);  // the stand-ins may run as the postgres user
  const std::string env = "QM_SERVERS_DIR='" + dir_ + "/srv' QM_TEST_DB_PASSWORD=secret-4711";
  const std::string run = "source \"$QM_ROOT/scripts/lib/servers.sh\"\nqm__pg_bin() { echo '" + bin + "'; }\nqm__pg_start\n";
  ASSERT_EQ(Bash(env, run), 0) << Read(dir_ + "/out.log");
  const std::string args = Read(log), input = Read(in);
  EXPECT_NE(args.find("CREATE DATABASE"), std::string::npos) << args;  // the role was missing
  EXPECT_EQ(args.find("secret-4711"), std::string::npos) << args;
  EXPECT_NE(input.find("PASSWORD 'secret-4711'"), std::string::npos) << input;
}

TEST_F(SetupScripts, AServersFolderTheDatabaseUserCannotReachIsNamedWithWhatToDo) {
  if (geteuid() != 0 || std::system("id postgres >/dev/null 2>&1") != 0) GTEST_SKIP() << "only as root with a postgres user";
  // mkdtemp made dir_ 0700: the postgres user cannot pass through it.
  const std::string bin = dir_ + "/bin";
  fs::create_directories(bin);
  for (const char* p : {"/pg_ctl", "/psql", "/initdb"}) {
    std::ofstream(bin + p) << "#!/bin/sh\nexit 0\n";
    fs::permissions(bin + p, fs::perms::all);
  }
  const std::string env = "QM_SERVERS_DIR='" + dir_ + "/srv'";
  const std::string run = "source \"$QM_ROOT/scripts/lib/servers.sh\"\nqm__pg_bin() { echo '" + bin + "'; }\nqm__pg_start\n";
  EXPECT_EQ(Bash(env, run), 1);
  const std::string out = Read(dir_ + "/out.log");
  EXPECT_NE(out.find("the postgres user cannot enter " + dir_ + " (mode 700)"), std::string::npos) << out;
  EXPECT_NE(out.find("chmod o+x '" + dir_ + "'"), std::string::npos) << out;
  // Once it may pass through, the check lets the start go on.
  fs::permissions(dir_, fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(bin, fs::perms::all);
  EXPECT_EQ(Bash(env, "source \"$QM_ROOT/scripts/lib/servers.sh\"\nqm__reachable_by postgres '" + dir_ + "/srv/pg'\n"), 0)
      << Read(dir_ + "/out.log");
}

}  // namespace
