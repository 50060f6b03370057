// What the tests of whole pair runs give their files and look for in them: contents of a
// chosen length, and the backup names a run makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

// The four file update modes, as the Options dialog's radio buttons set the flags:
// exactly one at a time.
struct TFileMode {
  const char* Name;
  int16_t KoplOnly, Add1To2, AddBothWays, CleanUp;
};
inline constexpr TFileMode FileModes[] = {{"KoplOnly", 1, 0, 0, 0},
                                          {"Add1To2", 0, 1, 0, 0},
                                          {"AddBothWays", 0, 0, 1, 0},
                                          {"CleanUp", 0, 0, 0, 1}};

// A text of exactly length characters that starts with its label.
inline std::string Text(const std::string& label, size_t length) {
  std::string text = label + " ";
  while (text.size() < length) text += static_cast<char>('a' + (text.size() * 7 + length) % 26);
  text.resize(length);
  return text;
}

// The size and the start of a content, printable.
inline std::string Describe(const std::string& content) {
  std::string start;
  for (char c : content.substr(0, 20)) start += c >= ' ' && c <= '~' ? c : '?';
  return std::to_string(content.size()) + " bytes \"" + start + "\"";
}

inline bool IsBackupName(const std::string& name) {
  return name.size() >= 3 && name[name.size() - 3] == '~';
}

// "A.~TX" for "A.TXT"; "" for a name that is a backup name itself.
inline std::string BackupOf(const std::string& name) {
  if (name.size() < 3 || IsBackupName(name)) return "";
  return name.substr(0, name.size() - 3) + "~" + name.substr(name.size() - 3, 2);
}

// An older backup moved aside while the new one is made: "B.~TX" becomes "B.~T0" to "B.~T9".
inline bool IsAsideOf(const std::string& name, const std::string& backup) {
  return IsBackupName(backup) && IsBackupName(name) && name.size() == backup.size() &&
         name.back() >= '0' && name.back() <= '9' &&
         name.compare(0, name.size() - 1, backup, 0, backup.size() - 1) == 0;
}

// The entries of a state of the pair (by side and name) without the backup names.
template <typename TState>
TState RealNames(const TState& state) {
  TState real;
  for (const auto& [key, value] : state) {
    if (!IsBackupName(key.second)) real[key] = value;
  }
  return real;
}

// The names where two states of the pair differ, a line each with what each holds as
// describe tells it.
template <typename TState, typename TDescribe>
std::string StateDiff(const TState& now, const TState& wanted, TDescribe describe) {
  std::set<typename TState::key_type> keys;
  for (const auto& [key, value] : now) keys.insert(key);
  for (const auto& [key, value] : wanted) keys.insert(key);
  std::string text;
  for (const auto& key : keys) {
    auto a = now.find(key), b = wanted.find(key);
    if (a != now.end() && b != wanted.end() && a->second == b->second) continue;
    const std::string held = a == now.end() ? "nothing" : describe(a->second);
    const std::string want = b == wanted.end() ? "nothing" : describe(b->second);
    text += "    " + std::to_string(key.first) + " " + key.second + ": " + held + ", not " +
            want + "\n";
  }
  return text;
}
