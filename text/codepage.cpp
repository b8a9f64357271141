#include "text/codepage.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <stdexcept>

namespace marrowick {

namespace {

QStringDecoder& Decoder() {
  // One converter per thread: a decoder is not safe to share, and opening one
  // through ICU costs far more than converting a line. Code page 1252 keeps no
  // state between calls, so reuse is safe.
  thread_local QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
  if (!decoder.isValid()) {
    throw std::runtime_error("Qt was built without the windows-1252 converter (ICU)");
  }
  return decoder;
}

}  // namespace

QString FromCodePage(std::string_view bytes) {
  return Decoder().decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string CodePageToUtf8(std::string_view bytes) {
  return FromCodePage(bytes).toStdString();
}

}  // namespace marrowick
