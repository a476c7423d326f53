// Users of the router: names and passwords from a users file, and the login
// texts of clients, both in the form "USERNAME=<name>;PASSWORD=<password>".
//
// Parsing is strict: parts separated by ';', each "KEY=value" with the value
// after the first '='; exactly the keys USERNAME and PASSWORD, each once, in
// any order, both with a non-empty value; no other key, no empty part, no
// blank around the parts. Error texts say what is wrong and where, and never
// quote a value, so a password cannot reach a log through them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace q9mq
{

// Parses one login text. Returns "" on success, else what is wrong.
std::string ParseCredentials(std::string_view text, std::string& user, std::string& password);

// Parses a users file: one login text per line; empty lines and lines
// starting with '#' are skipped; a CR before the LF is taken off. A user
// named twice is refused. Returns "" with the users, or "line N: ..." and
// leaves users empty.
std::string ParseUsers(std::string_view text, std::map<std::string, std::string>& users);

// Reads and parses a users file (at most 16 MiB).
std::string LoadUsersFile(const std::string& path, std::map<std::string, std::string>& users);

// Compares two secrets in a time that depends on their lengths only.
bool SecretEquals(std::string_view a, std::string_view b);

// Reads a whole file into text (at most maxSize bytes). "" or an error text.
std::string ReadWholeFile(const std::string& path, size_t maxSize, std::string& text);

// Hands each line of a text file to take, without its LF and a CR before it;
// empty lines and lines starting with '#' are skipped. take gives "" to go
// on, or what is wrong with the line, which ends the walk with
// "line N: <what is wrong>" (lines counted from 1, the skipped ones too).
// Returns "" when every line was taken.
std::string ForEachFileLine(std::string_view text, const std::function<std::string(std::string_view)>& take);

} // namespace q9mq
