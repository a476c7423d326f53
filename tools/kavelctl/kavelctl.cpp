// kavelctl: the host program of the margin server on Linux. It registers the
// module into the registry file, and drives its main object late bound from a
// script, the way a Windows script host would.
#include <stdlib.h>
#include <string.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/FileVersion.h"
#include "tools/kavelctl/KavelRegister.h"
#include "tools/kavelctl/KavelRunner.h"
#include "tools/kavelctl/KavelScript.h"

namespace
{

// The text printed by --help and by help anywhere in a command line; it states the exit statuses 0
// to 4 that Run, Usage and main return, so a change to those codes must change this text too.
const char kUsage[] =
    "usage:\n"
    "  kavelctl register [--user] MODULE     register an in-process server module (DllRegisterServer,\n"
    "                                        or DllInstall(TRUE, \"user\") with --user)\n"
    "  kavelctl unregister [--user] MODULE   remove its registration\n"
    "  kavelctl run [option...] SCRIPT       run a script of late-bound calls (- reads standard input)\n"
    "  kavelctl pump MS                      run the message loop for MS milliseconds\n"
    "  kavelctl --version                    print the program's file version\n"
    "  kavelctl --help                       print this text\n"
    "options of run:\n"
    "  --progid PROGID         the main object (default tq4ls_dll.COleKavel.3)\n"
    "  -D NAME=VALUE           a definition for $NAME in the script\n"
    "  --password-file FILE    the password for $PASSWORD: the first line of FILE\n"
    "                          (else the environment variable KAVEL_PASSWORD)\n"
    "  --fail-fast             stop at the first statement that is not as expected\n"
    "  --timing                print the time each call took\n"
    "The registry file is $Q9_REGISTRY (else ~/.local/share/q9runtime/registry).\n"
    "Exit status of run: 0 every call as expected, 1 a call not as expected, 2 no main object,\n"
    "3 a wrong script or command line, 4 kavelctl could not go on (out of memory).\n"
    "\n"
    "Script lines (UTF-8; # starts a comment):\n"
    "  [NAME =] [OBJ.]MEMBER [ARG ...] [| COLUMN ...]   call a method or read a property; without OBJ\n"
    "                                                   the main object; after | the properties shown\n"
    "                                                   for each item of a collection result\n"
    "  OBJ.MEMBER = ARG                                 write a property\n"
    "  NAME = ARG                                       set a variable\n"
    "  new NAME = PROGID                                create an object\n"
    "  expect RESULT [\"TEXT\"]                           the result the statement before must give\n"
    "                                                   (S_OK, E_FAIL, 0x80004005, success, failure,\n"
    "                                                   any); default: any success\n"
    "  pump MS | echo ARG ... | print $NAME [| COLUMN ...] | release NAME\n"
    "Arguments: \"text\" (with $NAME inside), $NAME, $PASSWORD, 42, 1.5, true, false, nothing,\n"
    "empty, null, TYPE:VALUE (TYPE one of i1 ui1 i2 ui2 i4 ui4 i8 ui8 r4 r8 bool date str).\n"
    "Doubles are printed in their shortest form that reads back to the same value, also when\n"
    "they arrive as 17-digit text (0.10000000000000001 is printed 0.1), one by one in a list\n"
    "joined by ';'; expect \"TEXT\" compares with the printed form.\n";

// Exit status for a wrong command line or script, and for a password or script file that cannot be
// read; the usage text promises 3 for these.
constexpr int kUsageError = 3;
// kavelctl itself could not go on: what it met is on standard error.
constexpr int kCannotGoOn = 4;

// A mistake on the command line: what is wrong, and where the usage is.
int Usage(const std::string& problem)
{
    // Writes to standard error and returns kUsageError, so each caller ends its command with a
    // single return Usage(...).
    std::fprintf(stderr, "kavelctl: %s\nkavelctl: 'kavelctl --help' shows the usage\n", problem.c_str());
    return kUsageError;
}

// Help ends the command with status 0, whatever other arguments came with the help flag.
int Help()
{
    std::fputs(kUsage, stdout);
    return 0;
}

bool IsHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h";
}

// The file version stamped into this program, as the version functions read
// it from the file: the version of the project it was built with.
int Version()
{
    char version[32];
    // /proc/self/exe names the running program's own file on Linux, so the version read is the one
    // stamped into this binary.
    Q9GetFileVersionText("/proc/self/exe", version, sizeof version);
    std::printf("kavelctl %s\n", version);
    return 0;
}

bool ReadFile(const std::string& path, std::string* text)
{
    // "-" reads all of standard input, which lets a script be piped in with kavelctl run -.
    if (path == "-")
    {
        std::ostringstream s;
        s << std::cin.rdbuf();
        *text = s.str();
        return true;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::ostringstream s;
    s << f.rdbuf();
    *text = s.str();
    // Only a hard read error fails; an empty file is read as empty text and succeeds.
    return !f.bad();
}

void Wipe(std::string* text)
{
    // explicit_bzero zeroes the bytes in a way the compiler may not drop as a dead store; clear()
    // alone would leave the old characters in the string's buffer.
    if (!text->empty())
        explicit_bzero(text->data(), text->size());
    text->clear();
}

// The password: the first line of the file, else KAVEL_PASSWORD. The variable
// is removed from the environment once read.
bool ReadPassword(const std::string& file, kavelctl::RunOptions* options, std::string* error)
{
    // The variable is read before the source is chosen so that it is scrubbed and unset below even
    // when --password-file wins.
    const char* env = std::getenv("KAVEL_PASSWORD");
    if (!file.empty())
    {
        std::string text;
        if (!ReadFile(file, &text))
        {
            *error = "cannot read the password file " + file;
            return false;
        }
        // The password ends at the first CR or LF, so a file holding "secret\r\n" gives "secret";
        // with no line end find_first_of returns npos and substr keeps the whole file.
        const size_t end = text.find_first_of("\r\n");
        options->password = text.substr(0, end);
        options->hasPassword = true;
        Wipe(&text);
    }
    else if (env)
    {
        options->password = env;
        options->hasPassword = true;
    }
    if (env)
    {
        // The environment string is zeroed in place before unsetenv, so its bytes do not stay in
        // memory after the variable is removed.
        explicit_bzero(const_cast<char*>(env), std::strlen(env));
        unsetenv("KAVEL_PASSWORD");
    }
    return true;
}

// install picks register (true) or unregister (false); the options and the module may come in any
// order, and RegisterModule's result is the exit status.
int Register(const std::vector<std::string>& args, bool install)
{
    bool perUser = false;
    std::string module;
    for (const std::string& a : args)
    {
        if (IsHelp(a))
            return Help();
        if (a == "--user")
            perUser = true;
        else if (a.rfind("-", 0) == 0)
            return Usage("unknown option " + a);
        else if (module.empty())
            module = a;
        else
            return Usage("one module at a time");
    }
    if (module.empty())
        return Usage("no module named");
    return kavelctl::RegisterModule(module, install, perUser, stdout, stderr);
}

int Run(const std::vector<std::string>& args)
{
    kavelctl::RunOptions options;
    std::string script, passwordFile;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // Takes the argument after the option and advances i past it, so the loop does not read
        // that value as an option or as the script; false when the option is the last argument.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        if (IsHelp(a))
            return Help();
        if (a == "--progid")
        {
            if (!value(&options.progId) || options.progId.empty())
                return Usage("--progid needs a ProgID");
        }
        else if (a == "-D" || a == "--define" || (a.rfind("-D", 0) == 0 && a.size() > 2))
        {
            // The name may be attached ("-Dhost=x") or come as the next argument ("-D host=x",
            // "--define host=x"); for "--define" a[1] is '-', so the value comes from the next
            // argument.
            if (a.size() > 2 && a[1] == 'D')
                v = a.substr(2);
            else if (!value(&v))
                return Usage(a + " needs NAME=VALUE");
            // The split is at the first '=', so "-Dq=a=b" defines q as "a=b"; without an '=' or
            // with a name that is not an identifier the definition is refused.
            const size_t eq = v.find('=');
            const std::string name = v.substr(0, eq);
            if (eq == std::string::npos || !kavelctl::IsIdentifier(name))
                return Usage("a definition is NAME=VALUE, not " + v);
            if (name == kavelctl::kPasswordName)
                return Usage("the password is never taken from the command line: set KAVEL_PASSWORD or use "
                             "--password-file");
            options.defines[name] = v.substr(eq + 1);
        }
        else if (a == "--password-file")
        {
            if (!value(&passwordFile) || passwordFile.empty())
                return Usage("--password-file needs a file");
        }
        else if (a == "--password" || a == "-p" || a.rfind("--password=", 0) == 0)
            return Usage("the password is never taken from the command line: set KAVEL_PASSWORD or use "
                         "--password-file");
        else if (a == "--fail-fast")
            options.failFast = true;
        else if (a == "--timing")
            options.timing = true;
        else if (a != "-" && a.rfind("-", 0) == 0)
            return Usage("unknown option " + a);
        else if (script.empty())
            script = a;
        else
            return Usage("one script at a time");
    }
    if (script.empty())
        return Usage("no script named");

    std::string error;
    // The password is taken before the script is read so the environment variable is scrubbed even
    // when the script then fails to read or parse.
    if (!ReadPassword(passwordFile, &options, &error))
    {
        std::fprintf(stderr, "kavelctl: %s\n", error.c_str());
        return kUsageError;
    }
    std::string text;
    if (!ReadFile(script, &text))
    {
        std::fprintf(stderr, "kavelctl: cannot read the script %s\n", script.c_str());
        // Every early return after ReadPassword wipes options.password first.
        Wipe(&options.password);
        return kUsageError;
    }
    std::vector<kavelctl::Statement> statements;
    std::vector<kavelctl::ScriptError> errors;
    if (!kavelctl::ParseScript(text, &statements, &errors))
    {
        for (const auto& e : errors)
            std::fprintf(stderr, "%s:%d: %s\n", script.c_str(), e.line, e.message.c_str());
        std::fprintf(stderr, "kavelctl: nothing was run\n");
        Wipe(&options.password);
        return kUsageError;
    }
    // The whole script was parsed first, so a $PASSWORD with no password set stops the run before
    // any statement has called anything.
    for (const auto& s : statements)
        if (s.usesPassword && !options.hasPassword)
        {
            std::fprintf(stderr,
                         "%s:%d: the script uses $PASSWORD: set KAVEL_PASSWORD or give --password-file\n"
                         "kavelctl: nothing was run\n",
                         script.c_str(), s.line);
            Wipe(&options.password);
            return kUsageError;
        }
    // RunScript's result is the exit status (0, 1 or 2 as the usage text lists).
    const int r = kavelctl::RunScript(statements, options, stdout);
    Wipe(&options.password);
    return r;
}

int Pump(const std::vector<std::string>& args)
{
    // A help flag is honoured only when it is the sole argument.
    if (args.size() == 1 && IsHelp(args[0]))
        return Help();
    if (args.size() != 1)
        return Usage("pump needs one number: the milliseconds to run the message loop");
    char* end = nullptr;
    errno = 0;
    // strtoul takes a leading '-' and negates the value, which is why a leading '-' is refused
    // separately; 24 * 3600 * 1000 caps the time at 86400000 ms, one day.
    const unsigned long ms = std::strtoul(args[0].c_str(), &end, 10);
    if (args[0].empty() || *end != '\0' || errno != 0 || ms > 24ul * 3600 * 1000 || args[0][0] == '-')
        return Usage("pump takes 0 to 86400000 milliseconds, not " + args[0]);
    // A negative count means a quit message ended the loop before the time ran out.
    const int n = kavelctl::PumpFor(static_cast<uint32_t>(ms));
    if (n < 0)
        std::printf("kavelctl: the message loop ended on a quit message\n");
    else
        std::printf("kavelctl: %d messages dispatched in %lu ms\n", n, ms);
    return 0;
}

} // namespace

int Main(int argc, char** argv)
{
    // The arguments after the program name; the command is then taken off so each subcommand sees
    // only its own arguments.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command: register, unregister, run or pump");
    const std::string command = args[0];
    args.erase(args.begin());
    if (IsHelp(command) || command == "help")
        return Help();
    if (command == "--version")
        return Version();
    if (command == "register")
        return Register(args, true);
    if (command == "unregister")
        return Register(args, false);
    if (command == "run")
        return Run(args);
    if (command == "pump")
        return Pump(args);
    return Usage("unknown command " + command);
}

// What the program meets that it cannot go on after (a failed allocation
// outside a statement, which the run reports as that statement's failure)
// ends it with a message and kCannotGoOn, never by std::terminate. The
// message is made without memory.
int main(int argc, char** argv)
{
    try
    {
        return Main(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "kavelctl: cannot go on: %s\n", e.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "kavelctl: cannot go on: an unknown exception\n");
    }
    return kCannotGoOn;
}
