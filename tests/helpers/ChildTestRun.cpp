/*
 * Starts the running test binary again with a filter for one disabled test, waits for it and turns
 * its exit status into a test result.
 */
#include "helpers/ChildTestRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char **environ;

void quor::test::runDisabledTestInChild(const std::string &name,
                                        const std::vector<std::string> &environment) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + name;
  std::string alsoDisabled = "--gtest_also_run_disabled_tests";
  std::vector<char *> argv = {self.data(), filter.data(), alsoDisabled.data(), nullptr};
  std::vector<std::string> envStrings = environment;
  for (char **env = environ; *env; ++env)
    envStrings.push_back(*env);
  // Pointers are taken only once the strings are all stored: a later push_back could reallocate
  // the vector and leave them dangling.
  std::vector<char *> envp;
  for (std::string &entry : envStrings)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, and pid is meaningful only when that is 0.
  ASSERT_EQ(spawned, 0) << "cannot start " << self;
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status, so WIFEXITED is checked first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " failed in the child";
}
