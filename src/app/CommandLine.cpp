#include "app/CommandLine.h"

#include "app/Form1.h"

namespace Tessavine {

CommandLine Parse_Command_Line(const QStringList& args) {
  CommandLine command;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == "--play")
      command.play = true;
    else if (arg == "--crack-free")
      command.crack_free = true;
    else if (arg == "--colour" && i + 1 < args.size() &&
             (args[i + 1] == "patch" || args[i + 1] == "level" || args[i + 1] == "plain"))
      command.colour = args[++i];
    else if (arg == "--colour")
      command.unknown << (i + 1 < args.size() ? arg + " " + args[++i] : arg);
    else if (arg.startsWith("--"))
      command.unknown << arg;
    else
      command.files << arg;
  }
  return command;
}

void Apply_Command_Line(Form1& window, const CommandLine& command) {
  if (command.crack_free) window.Set_Crack_Free(true);
  if (command.colour == "level")
    window.Set_Colour_Mode(agim::ColourMode::Level);
  else if (command.colour == "plain")
    window.Set_Colour_Mode(agim::ColourMode::Plain);
  if (!command.files.isEmpty()) window.openAGIM_FileDialog_FileOk(command.files);
  if (command.play) window.buttonItem14_Click();
}

}  // namespace Tessavine
