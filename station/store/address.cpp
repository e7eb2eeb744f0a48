#include "station/store/address.h"

#include <fmt/format.h>

#include <string_view>

namespace {

// What a server that went away is given before its records wait: it need not be there for a phone to be tested. Each
// can be set in the address, too.
constexpr std::string_view PATIENCE[] = {"connect_timeout=5",      "keepalives_idle=10",
                                         "keepalives_interval=5",  "keepalives_count=3",
                                         "tcp_user_timeout=15000", "application_name=amt-station"};

std::string with_patience(std::string text) {
  for (const auto one : PATIENCE) {
    const std::string_view key = one.substr(0, one.find('=') + 1);
    if (text.find(key) != std::string::npos) continue;
    text += text.find('?') == std::string::npos ? '?' : '&';
    text += one;
  }
  return text;
}

// "postgresql://user:secret@host/db" without the secret, and without parameters, which can hold one too.
std::string without_password(const std::string& text) {
  const std::size_t begin = text.find("://") + 3;
  const std::size_t end = std::min(text.find_first_of("/?", begin), text.size());
  const std::size_t at = text.rfind('@', end);
  std::string shown = text.substr(0, text.find('?'));
  if (at == std::string::npos || at < begin) return shown;
  const std::size_t colon = text.find(':', begin);
  if (colon < at) shown.erase(colon, at - colon);
  return shown;
}

}  // namespace

std::string store_parse_address(const std::string& text, store_address_st* address) {
  *address = {};
  for (const std::string_view scheme : {"postgresql://", "postgres://"}) {
    if (!text.starts_with(scheme)) continue;
    address->m_is_server = true;
    address->m_connection = with_patience(text);
    address->m_shown = without_password(text);
    return {};
  }
  static constexpr std::string_view SQLITE = "sqlite:";
  std::string path = text.starts_with(SQLITE) ? text.substr(SQLITE.size()) : text;
  if (path.starts_with("///")) path.erase(0, 2);
  if (path.empty()) return "the store has no name: give postgresql://... or the path of a file";
  if (path.find("://") != std::string::npos) return fmt::format("{}: a store is postgresql://... or a file", text);
  // Either would end the name on its way to the library.
  if (path.find_first_of(std::string("\"\0", 2)) != std::string::npos) {
    return fmt::format("{}: a store's name cannot have a quote", text);
  }
  address->m_file = path;
  address->m_connection = fmt::format("dbname=\"{}\" timeout=10", path);
  address->m_shown = path;
  return {};
}
