/*
 * Keeps an object's sink connections and passes events round them. advise hands out the cookie
 * that unadvise later takes back, and fire checks the id and argument count against the event list
 * given at construction before any sink runs.
 */
#include "platform/com/events.h"

#include <algorithm>

namespace zy::com {

EventSink::~EventSink() = default;

EventSource::EventSource(std::vector<EventInfo> events) : events_(std::move(events)) {}

DWORD EventSource::advise(std::shared_ptr<EventSink> sink) {
  if (!sink) return 0;
  const DWORD cookie = next_cookie_++;
  // The unsigned counter wraps from 4294967295 to 0, which advise uses to report failure, so it
  // restarts at 1.
  if (next_cookie_ == 0) next_cookie_ = 1;
  sinks_.push_back(Connection{cookie, std::move(sink)});
  return cookie;
}

HRESULT EventSource::unadvise(DWORD cookie) {
  auto it = std::find_if(sinks_.begin(), sinks_.end(),
                         [cookie](const Connection& c) { return c.cookie == cookie; });
  if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
  sinks_.erase(it);
  return S_OK;
}

HRESULT EventSource::fire(DISPID id, std::vector<Variant>& args) {
  auto ev = std::find_if(events_.begin(), events_.end(),
                         [id](const EventInfo& e) { return e.id == id; });
  if (ev == events_.end() || ev->params.size() != args.size()) return E_INVALIDARG;
  // A copy, so sinks may connect and disconnect while the event goes round; each holds its
  // sink alive for its own call.
  const std::vector<Connection> round = sinks_;
  for (const Connection& c : round) {
    // Looked up by cookie, since an erase shifts the positions.
    const bool still = std::any_of(sinks_.begin(), sinks_.end(),
                                   [&c](const Connection& s) { return s.cookie == c.cookie; });
    if (still) c.sink->on_event(*ev, args);
  }
  return S_OK;
}

}  // namespace zy::com
