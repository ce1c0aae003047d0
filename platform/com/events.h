#pragma once

// Outgoing events of an automation object: its event interface (ids, names, parameter
// kinds) and the connections of the sinks that listen, as a COM connection point keeps them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/zyplatform_export.h"

namespace zy::com {

struct EventInfo {
  DISPID id = 0;
  std::string name;
  std::vector<ParamInfo> params;
};

// A listener. A sink may change by-reference arguments (the next sink and the source see the
// new values), and may connect or disconnect sinks, itself included, while it is called.
class ZYPLATFORM_API EventSink {
 public:
  virtual ~EventSink();
  virtual void on_event(const EventInfo& event, std::vector<Variant>& args) = 0;
};

// The connections of one object. Not thread-safe: events are fired and sinks connected on
// the object's thread.
class ZYPLATFORM_API EventSource {
 public:
  explicit EventSource(std::vector<EventInfo> events);

  // Connects `sink` (shared: the source keeps it alive while connected) and returns its
  // cookie, never 0; 0 for a null sink.
  DWORD advise(std::shared_ptr<EventSink> sink);
  // CONNECT_E_NOCONNECTION for a cookie that is not connected.
  HRESULT unadvise(DWORD cookie);
  size_t connection_count() const { return sinks_.size(); }

  // Delivers event `id` to the sinks connected when the call starts, in the order they
  // connected, skipping those disconnected meanwhile. E_INVALIDARG for an unknown id or a
  // wrong argument count (nothing is delivered).
  HRESULT fire(DISPID id, std::vector<Variant>& args);
  HRESULT fire(DISPID id, std::vector<Variant>&& args) { return fire(id, args); }

  const std::vector<EventInfo>& events() const { return events_; }

 private:
  struct Connection {
    DWORD cookie;
    std::shared_ptr<EventSink> sink;
  };
  std::vector<EventInfo> events_;
  std::vector<Connection> sinks_;
  DWORD next_cookie_ = 1;
};

}  // namespace zy::com
