/*
 * Builds the shell over the built-in page files and runs it.
 */
#include "gtk/shell_application.h"
#include "served_table.h"

int main(int argc, char** argv) {
  quibly::shell::ShellApplication shell(quibly::shell::served_files());
  return shell.run(argc, argv);
}
