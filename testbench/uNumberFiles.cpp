// Numbers to and from text files; see uNumberFiles.h.
#include "uNumberFiles.h"

#include <QFile>
#include <QSaveFile>
#include <climits>
#include <fstream>
#include <string>

QString SaveNumberText(const QString& path, const TRegFeld& a) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  bool written = true;
  BigToStrPieces(a, [&](const char* data, size_t size) {
    if (written && file.write(data, qint64(size)) != qint64(size)) written = false;
  });
  if (!written) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  // Flushes what is left and renames the temporary file over the target;
  // on failure the temporary file is removed and the target kept.
  if (!file.commit()) return file.errorString();
  return {};
}

int64_t LoadedNumberBytes(int64_t characters) {
  // The field's text in UTF-16; for the reader its 8-bit copy, made by way
  // of a second one; the limbs.
  return characters * 2 + characters * 2 + characters * 4 / 9 + 4;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TLoadedNumber LoadNumberText(const QString& path, int64_t availableBytes) {
  TLoadedNumber loaded;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    loaded.Reason = file.errorString();
    return loaded;
  }
  const int64_t size = file.size();
  // A field holds at most INT_MAX characters.
  if (size > INT_MAX || (availableBytes >= 0 && LoadedNumberBytes(size) > availableBytes)) {
    loaded.Outcome = TLoadedNumber::TooLarge;
    loaded.Reason = size > INT_MAX
                        ? QStringLiteral("%1 Zeichen, ein Feld fasst höchstens %2").arg(size).arg(INT_MAX)
                        : QStringLiteral("%1 Zeichen brauchen etwa %2 MB, frei sind %3 MB")
                              .arg(size)
                              .arg(LoadedNumberBytes(size) >> 20)
                              .arg(availableBytes >> 20);
    return loaded;
  }

  // Read in pieces; only the digits (and a minus sign) are kept.
  enum { Leading, Sign, Digits, Trailing } state = Leading;
  QString text;
  text.reserve(qsizetype(size));
  std::string piece(size_t(1) << 20, '\0');
  for (;;) {
    const qint64 got = file.read(piece.data(), qint64(piece.size()));
    if (got < 0) {
      loaded.Reason = file.errorString();
      return loaded;
    }
    if (got == 0) break;
    const char* p = piece.data();
    qint64 i = 0;
    while (i < got) {
      const char c = p[i];
      if (state == Leading) {
        if (IsBlank(c)) {
          ++i;
        } else if (c == '+' || c == '-') {
          if (c == '-') text += u'-';
          state = Sign;
          ++i;
        } else {
          state = Sign;
        }
      } else if (state == Sign) {
        if (!IsDigit(c)) {
          loaded.Outcome = TLoadedNumber::NotANumber;
          return loaded;
        }
        state = Digits;
      } else if (state == Digits) {
        qint64 end = i;
        while (end < got && IsDigit(p[end])) ++end;
        text.append(QLatin1StringView(p + i, end - i));
        i = end;
        if (i < got) state = Trailing;
      } else {
        if (!IsBlank(c) && c != '\r' && c != '\n') {
          loaded.Outcome = TLoadedNumber::NotANumber;
          return loaded;
        }
        ++i;
      }
    }
  }
  if (state != Digits && state != Trailing) {
    loaded.Outcome = TLoadedNumber::NotANumber;
    return loaded;
  }
  loaded.Outcome = TLoadedNumber::Loaded;
  loaded.Text = std::move(text);
  return loaded;
}

int64_t AvailableMemoryBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  int64_t value = 0;
  std::string unit;
  while (meminfo >> key >> value >> unit) {
    if (key == "MemAvailable:") return value * 1024;
  }
  return -1;
}
