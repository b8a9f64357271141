/*
 * Turns the Windows command line into UTF-8 arguments, then creates and runs the main form.
 */
#include "os/command_line.h"
#include "os/library_search.h"
#include "ui/win32/Unit1.h"
#include "win32/application.h"

int main(int argc, char* argv[]) {
  marrowick::LimitLibrarySearch();
  // UTF-8 from the system's UTF-16 command line: every file name spelled.
  const std::vector<std::string> arguments = marrowick::CommandLineArguments(argc, argv);
  // Borrows each string's buffer, so arguments must outlive words and stay unchanged.
  std::vector<const char*> words;
  for (const std::string& argument : arguments) {
    words.push_back(argument.c_str());
  }
  // Unlike argv, words has no null pointer after its last element; the count alone bounds it.
  const auto count = static_cast<int>(words.size());
  if (const auto answered =
          marrowick::AnswerBeforeStart(count, words.data(), Application::kToolkit)) {
    return *answered;  // --help, --version, usage errors
  }
  Application application;
  if (const auto refused = application.TakeArguments(count, words.data())) {
    return *refused;
  }
  application.SetTitle("Marrowick");
  application.CreateForm(Form1);
  return application.Run();
}
