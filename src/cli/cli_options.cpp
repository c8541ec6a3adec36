// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_options.h"

#include <array>

#include "commands/commands.h"

namespace {

// Pairs a word typed on the command line with the command it selects; ParseCliArguments compares
// the word exactly, so case counts.
struct COMMAND_NAME {
    const char* Name;
    TCliCommand Command;
};

// The table ParseCliArguments searches for the first bare argument. Help and Version are absent
// because only --help, -h and --version select them.
constexpr std::array<COMMAND_NAME, 8> CommandNames { {
    { "ports", TCliCommand::Ports },
    { "list", TCliCommand::List },
    { "download", TCliCommand::Download },
    { "delete", TCliCommand::Delete },
    { "upload", TCliCommand::Upload },
    { "snapshot", TCliCommand::Snapshot },
    { "key", TCliCommand::Key },
    { "frames", TCliCommand::Frames },
} };

// Live frames are saved one by one; more than this is a time-lapse's job.
constexpr int MostFrames = 10000;

// Gives no value for text toULongLong does not read as a decimal number, and none above 0xFFFFFF:
// "16777215" passes, "16777216" fails.
std::optional<std::uint32_t> PictureNumberArgument(const QString& text)
{
    bool ok = false;
    const qulonglong number = text.toULongLong(&ok, 10);
    // Picture numbers are 24 bits.
    if (!ok || number > 0xFFFFFF)
        return std::nullopt;
    return std::uint32_t(number);
}

// Compares in lower case and takes the short spellings too, so "JPG", "Tif" and "png" are all
// accepted; any other name gives no format, which the caller reports as the --format error.
std::optional<TPictureFormat> FormatNamed(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("jpeg") || lower == QLatin1String("jpg"))
        return TPictureFormat::Jpeg;
    if (lower == QLatin1String("tiff") || lower == QLatin1String("tif"))
        return TPictureFormat::Tiff;
    if (lower == QLatin1String("png"))
        return TPictureFormat::Png;
    return std::nullopt;
}

// Ok stays false and Options keep their defaults; only the message is filled in.
CLI_PARSED Failed(std::string error)
{
    CLI_PARSED parsed;
    parsed.Error = std::move(error);
    return parsed;
}

// What each command takes besides the options every command takes.
bool Allows(TCliCommand command, const QString& option)
{
    // Only the listed options are restricted. --json, --port and anything else fall to the final
    // true and go with any command. -y is checked under the name --yes, because the parser stores
    // it that way.
    if (option == QLatin1String("--all"))
        return command == TCliCommand::Download || command == TCliCommand::Delete;
    if (option == QLatin1String("--new"))
        return command == TCliCommand::Download;
    if (option == QLatin1String("--yes"))
        return command == TCliCommand::Delete;
    if (option == QLatin1String("--force"))
        return command == TCliCommand::Download || command == TCliCommand::Frames;
    if (option == QLatin1String("--dir") || option == QLatin1String("--format"))
        return command == TCliCommand::Download || command == TCliCommand::Snapshot
            || command == TCliCommand::Frames;
    return true;
}

} // namespace

// Built on the first call and kept for the program's life. ParseCliArguments maps a key's name to
// its code through it, and the session maps the code back to the name.
const std::vector<CLI_KEY>& CliKeys()
{
    static const std::vector<CLI_KEY> keys { { "up", CMD_KEY_UP }, { "left", CMD_KEY_LEFT },
        { "enter", CMD_KEY_CENTRAL }, { "right", CMD_KEY_RIGHT }, { "down", CMD_KEY_DOWN },
        { "zoom-out", CMD_KEY_ZOOM_OUT }, { "lock", CMD_KEY_LOCK }, { "zoom-in", CMD_KEY_ZOOM_IN } };
    return keys;
}

// One pass over the arguments. Options may stand before or after the command, the first bare
// argument names the command, and later bare arguments are its operands. Options only some
// commands take are kept in commandOptions and checked once the command is known. Then each
// command checks its operands. For example, "download 3 7 --dir out" gives Download with Numbers
// {3, 7}, Folder "out", and All left false.
CLI_PARSED ParseCliArguments(const QStringList& arguments)
{
    CLI_OPTIONS options;
    std::optional<TCliCommand> command;
    QStringList operands;
    std::vector<QString> commandOptions;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Takes the argument after the option and moves i past it, so the loop does not read the
        // value again as an argument; at the end of the list it gives nothing.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        // Help and version end parsing at once, so later arguments, even wrong ones, are never
        // looked at.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.Command = TCliCommand::Help;
            return { true, {}, options };
        }
        if (argument == QLatin1String("--version")) {
            options.Command = TCliCommand::Version;
            return { true, {}, options };
        }
        // Every command takes --json, so it is not kept for the Allows check.
        if (argument == QLatin1String("--json")) {
            options.Json = true;
        } else if (argument == QLatin1String("--all")) {
            options.All = true;
            commandOptions.push_back(argument);
        } else if (argument == QLatin1String("--new")) {
            options.New = true;
            commandOptions.push_back(argument);
        } else if (argument == QLatin1String("--force")) {
            options.Force = true;
            commandOptions.push_back(argument);
        } else if (argument == QLatin1String("--yes") || argument == QLatin1String("-y")) {
            options.Yes = true;
            // -y is stored under its long name so that Allows and the error text know a single
            // spelling.
            commandOptions.push_back(QStringLiteral("--yes"));
        } else if (argument == QLatin1String("--port")) {
            const auto port = value();
            if (!port || port->isEmpty())
                return Failed("--port needs a COM number or a device path");
            options.Port = *port;
        } else if (argument == QLatin1String("--dir")) {
            const auto folder = value();
            if (!folder || folder->isEmpty())
                return Failed("--dir needs a folder");
            options.Folder = *folder;
            commandOptions.push_back(argument);
        } else if (argument == QLatin1String("--format")) {
            const auto name = value();
            const std::optional<TPictureFormat> format
                = name ? FormatNamed(*name) : std::nullopt;
            if (!format)
                return Failed("--format takes jpeg, tiff or png");
            options.Format = *format;
            options.FormatGiven = true;
            commandOptions.push_back(argument);
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return Failed("unknown option " + argument.toStdString());
        } else if (!command) {
            for (const COMMAND_NAME& name : CommandNames)
                if (argument == QLatin1String(name.Name))
                    command = name.Command;
            if (!command)
                return Failed("unknown command " + argument.toStdString());
        } else {
            operands << argument;
        }
    }
    // Options alone, such as "--json", leave no command.
    if (!command)
        return Failed("no command given");
    options.Command = *command;
    // Checked only after the loop, because an option may come before the command it belongs to.
    for (const QString& option : commandOptions)
        if (!Allows(options.Command, option))
            return Failed(option.toStdString() + " does not go with this command");

    // Help and Version never reach this switch with a command from CommandNames, since they return
    // early; their case only completes the switch.
    switch (options.Command) {
    case TCliCommand::Ports:
    case TCliCommand::List:
        if (!operands.isEmpty())
            return Failed("unexpected argument " + operands.first().toStdString());
        break;
    case TCliCommand::Download:
    case TCliCommand::Delete:
        for (const QString& operand : operands) {
            const std::optional<std::uint32_t> number = PictureNumberArgument(operand);
            if (!number)
                return Failed("not a picture number: " + operand.toStdString());
            options.Numbers.push_back(*number);
        }
        // Repeated numbers are kept: "download 3 3" gives Numbers {3, 3}, and the download later
        // writes one file for them.
        if (options.All && !options.Numbers.empty())
            return Failed("--all and picture numbers exclude each other");
        // Delete never defaults to every picture; it must be told which ones, or --all.
        if (options.Command == TCliCommand::Delete && !options.All && options.Numbers.empty())
            return Failed("delete needs picture numbers or --all");
        // download without numbers takes every picture.
        if (options.Command == TCliCommand::Download && options.Numbers.empty())
            options.All = true;
        break;
    case TCliCommand::Upload:
        // Exactly one operand: no file and two files both fail.
        if (operands.size() != 1)
            return Failed("upload needs one picture file");
        options.File = operands.first();
        break;
    case TCliCommand::Snapshot:
        if (!operands.isEmpty())
            return Failed("unexpected argument " + operands.first().toStdString());
        break;
    case TCliCommand::Key: {
        if (operands.size() != 1)
            return Failed("key needs one key name");
        // No name matches → KeyCode keeps its default 0, which the check below takes as an unknown
        // key.
        for (const CLI_KEY& key : CliKeys())
            if (operands.first() == QLatin1String(key.Name))
                options.KeyCode = key.Code;
        if (options.KeyCode == 0)
            return Failed("unknown key " + operands.first().toStdString());
        break;
    }
    case TCliCommand::Frames: {
        bool ok = false;
        // Without exactly one operand ok stays false, so the check below fails: "frames 10000"
        // passes, while "frames 0", "frames 10001" and "frames" fail.
        options.FrameCount = operands.size() == 1 ? operands.first().toInt(&ok) : 0;
        if (!ok || options.FrameCount < 1 || options.FrameCount > MostFrames)
            return Failed("frames needs a number of frames from 1 to " + std::to_string(MostFrames));
        // Frames default to PNG. FormatGiven is kept apart from Format because an explicit
        // "--format jpeg" cannot be told from the default by Format alone.
        if (!options.FormatGiven)
            options.Format = TPictureFormat::Png;
        break;
    }
    case TCliCommand::Help:
    case TCliCommand::Version:
        break;
    }
    return { true, {}, options };
}

// The text is written by hand, apart from the parser, so a command or option added to the parser
// appears here only when it is added to this text too.
std::string CliUsage()
{
    return R"(Usage: loupex-cli [--port N|PATH] [--json] COMMAND [ARGUMENTS] [OPTIONS]

Drives the USB digital microscope from a terminal or a script.

Commands:
  ports                  list the serial ports and what each one says
  list                   list the pictures stored in the microscope
  download [N...]        download pictures N... (default: all of them)
    --all                  every picture
    --new                  only those whose file is not in the folder yet
  delete N...|--all      delete pictures in the microscope
    --yes, -y              without asking (needed when standard input is no terminal)
  upload FILE            send a picture file to the microscope
  snapshot               take a picture and save it as P<date>_<n>.jpg
  key NAME               press a key: up, down, left, right, enter, lock, zoom-in, zoom-out
  frames N               save the next N live frames as frame-<n>.png

Options:
  --port N|PATH          the microscope's COM port number, or its device path as
                         LOUPEX_COM_PATTERN names it (default: the first that answers)
  --dir DIR              the folder files are saved in (default: the current folder)
  --format jpeg|tiff|png the file type (default: jpeg; png for frames)
  --force                replace files that exist (never without it)
  --json                 one JSON object per line on standard output, for every event
  --help                 show this text
  --version              show the version

Progress goes to standard error when it is a terminal.

Exit codes:
  0    done
  1    bad arguments, or no such picture in the microscope
  2    no microscope answered, or the port cannot be opened
  3    the microscope failed, timed out or was disconnected
  4    a file exists (without --force), cannot be written or cannot be read
  5    declined: the user said no, or delete without --yes and no terminal to ask
  130  interrupted (Ctrl-C; during a download, the pictures that came are saved
       first, unless Ctrl-C is pressed again)
)";
}
