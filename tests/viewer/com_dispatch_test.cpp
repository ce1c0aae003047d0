// The automation layer the control speaks through: dispatch by id and by name, conversion of
// arguments, by-reference arguments, errors, and events to several sinks.

#include <gtest/gtest.h>

#include "platform/codec.h"
#include "platform/com/dispatch.h"
#include "platform/com/events.h"

using namespace zy::com;

namespace {

// A small automation object with one member of every parameter kind.
class Sample {
 public:
  // The two parameters differ in width on purpose: 40000 fits the long a but not the short b, so
  // the tests can make one argument overflow while the other is fine.
  int32_t Add(int32_t a, int16_t b) { return a + b; }
  double Half(double v) { return v / 2; }
  std::string Echo(std::string s) { return s + "!"; }
  bool Not(bool b) { return !b; }
  int32_t Count(std::vector<uint8_t> bytes) { return int32_t(bytes.size()); }
  int32_t Sum(std::vector<int32_t> v) {
    int32_t s = 0;
    for (int32_t x : v) s += x;
    return s;
  }
  // The script passes an array Variant. It is converted to two doubles before the call and the
  // changed values are written back into the caller's argument, so {1.5, -2} comes back as {3.0,
  // -4.0}, both as reals.
  void Twice(std::array<double, 2>& pt) {
    pt[0] *= 2;
    pt[1] *= 2;
  }
  // The value written back has the parameter's type, not the type passed in: a long 65 returns as
  // a short 66.
  void Bump(int16_t& key) { ++key; }
  // The exception must not leave the dispatch layer. The caller gets DISP_E_EXCEPTION, with the
  // text given here in the error description.
  void Fail() { throw std::runtime_error("no drawing"); }
  // A Variant parameter takes the argument unconverted and reports its type tag, so null can
  // arrive here although Add, with its long parameter, refuses it.
  Variant Kind(Variant v) { return Variant(int32_t(v.vt())); }

  std::string GetTitle() { return title; }
  void SetTitle(std::string t) { title = std::move(t); }

  std::string title = "Kadrel";
};

// Built once, on first use, and shared by the fixtures as a const table. Tests pass some ids
// straight to invoke (1 for Title, 2 for Add, 9 for Bump), so renumbering a member here means
// changing those calls too.
const DispatchTable<Sample>& sample_table() {
  static const DispatchTable<Sample> t = [] {
    DispatchTable<Sample> d;
    d.property(1, "Title", &Sample::GetTitle, &Sample::SetTitle)
        .method(2, "Add", &Sample::Add)
        .method(3, "Half", &Sample::Half)
        .method(4, "Echo", &Sample::Echo)
        .method(5, "Not", &Sample::Not)
        .method(6, "Count", &Sample::Count)
        .method(7, "Sum", &Sample::Sum)
        .method(8, "Twice", &Sample::Twice)
        .method(9, "Bump", &Sample::Bump)
        .method(10, "Fail", &Sample::Fail)
        .method(11, "Kind", &Sample::Kind);
    return d;
  }();
  return t;
}

// disp is bound to obj in its initializer, so obj has to stay declared first. Each test gets a new
// pair, with the title back at its default.
class Dispatching : public ::testing::Test {
 protected:
  Sample obj;
  TableDispatch<Sample> disp{obj, sample_table()};

  // Takes the arguments by value and moves them on, so whatever a member writes back is lost to
  // the caller. Tests of by-reference arguments therefore call disp.invoke with a vector of their
  // own. A wrong HRESULT is recorded with the error description, but the test goes on.
  Variant call(const char* name, std::vector<Variant> args, HRESULT expect = S_OK) {
    Variant r;
    ExcepInfo err;
    EXPECT_EQ(disp.call(name, std::move(args), &r, &err), expect) << err.description;
    return r;
  }
};

TEST_F(Dispatching, NamesAreFoundInAnyCaseAndIdsCallTheSameMember) {
  for (const char* name : {"Add", "ADD", "add", "aDd"}) {
    DISPID id = 0;
    EXPECT_EQ(disp.get_id(name, id), S_OK);
    EXPECT_EQ(id, 2);
  }
  DISPID id = 0;
  // One letter too many is enough to miss: the whole name has to match, not just its beginning.
  EXPECT_EQ(disp.get_id("Addd", id), DISP_E_UNKNOWNNAME);

  std::vector<Variant> args{Variant(int32_t(40)), Variant(int16_t(2))};
  Variant r;
  EXPECT_EQ(disp.invoke(2, DISPATCH_METHOD, args, &r, nullptr), S_OK);
  EXPECT_EQ(r, Variant(int32_t(42)));
  // An id that is not in the table fails in invoke itself, with a different code from the one
  // get_id gives for an unknown name.
  EXPECT_EQ(disp.invoke(99, DISPATCH_METHOD, args, &r, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST_F(Dispatching, ArgumentsAreConvertedAsScriptsPassThem) {
  struct Case {
    const char* member;
    std::vector<Variant> args;
    Variant result;
  };
  // Worked through: 2.5 and 1.5 both become 2, giving 4; -2.5 becomes -2 and 0.4 becomes 0, giving
  // -2. The string " 7 " is read without its blanks and true counts as -1, the automation value of
  // true, so the sum is 6. An empty Variant counts as 0. For Half, "1e1" is read as 10.
  const Case cases[] = {
      // Script numbers are reals; they round half to even into integers.
      {"Add", {Variant(2.5), Variant(1.5)}, Variant(int32_t(4))},
      {"Add", {Variant(-2.5), Variant(0.4)}, Variant(int32_t(-2))},
      {"Add", {Variant::from_utf8(" 7 "), Variant(true)}, Variant(int32_t(6))},
      {"Add", {Variant(), Variant(int32_t(3))}, Variant(int32_t(3))},
      {"Half", {Variant(int32_t(3))}, Variant(1.5)},
      {"Half", {Variant::from_utf8("1e1")}, Variant(5.0)},
      {"Not", {Variant(int32_t(0))}, Variant(true)},
      {"Not", {Variant::from_utf8("TRUE")}, Variant(false)},
      {"Echo", {Variant(2.5)}, Variant::from_utf8("2.5!")},
      {"Echo", {Variant(int16_t(-3))}, Variant::from_utf8("-3!")},
      {"Count", {Variant(std::vector<uint8_t>{1, 2, 3})}, Variant(int32_t(3))},
      {"Count", {Variant(std::vector<Variant>{Variant(1.0), Variant(255.0)})}, Variant(int32_t(2))},
      {"Sum", {Variant(std::vector<Variant>{Variant(1.0), Variant::from_utf8("2"), Variant(int16_t(3))})},
       Variant(int32_t(6))},
      {"Kind", {Variant::null()}, Variant(int32_t(VT_NULL))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    EXPECT_EQ(call(c.member, c.args), c.result);
  }
}

TEST_F(Dispatching, StringsReachMembersAsCodePage936AndComeBackAsUnicode) {
  const std::string chinese = zy::utf8_to_cp936("图纸");
  Variant r = call("Echo", {Variant::from_utf8("图纸")});
  EXPECT_EQ(r.vt(), VT_BSTR);
  EXPECT_EQ(r.utf8(), "图纸!");
  // Called directly, the member only appends to the bytes it is given. The conversion to and from
  // Unicode belongs to the dispatch layer, not to Echo.
  EXPECT_EQ(obj.Echo(chinese), chinese + "!");
  // A character code page 936 lacks arrives as '?', never as broken bytes.
  EXPECT_EQ(call("Echo", {Variant::from_utf8("€")}).utf8(), "€!");
  // The emoji takes two UTF-16 units in a BSTR, yet it has to become a single '?', not one for
  // each unit.
  EXPECT_EQ(call("Echo", {Variant::from_utf8("😀")}).utf8(), "?!");
}

TEST_F(Dispatching, ByReferenceArgumentsComeBackInTheArguments) {
  std::vector<Variant> args{Variant(std::vector<Variant>{Variant(1.5), Variant(int32_t(-2))})};
  DISPID id = 0;
  ASSERT_EQ(disp.get_id("twice", id), S_OK);
  // Both the result and the error pointer may be null; the changed array is then the only thing
  // the caller gets back.
  ASSERT_EQ(disp.invoke(id, DISPATCH_METHOD, args, nullptr, nullptr), S_OK);
  EXPECT_EQ(args[0], Variant(std::vector<Variant>{Variant(3.0), Variant(-4.0)}));

  std::vector<Variant> key{Variant(int32_t(65))};
  ASSERT_EQ(disp.invoke(9, DISPATCH_METHOD, key, nullptr, nullptr), S_OK);
  EXPECT_EQ(key[0], Variant(int16_t(66)));
}

TEST_F(Dispatching, BadCallsGiveAnAutomationErrorNamingTheFault) {
  struct Case {
    const char* member;
    std::vector<Variant> args;
    HRESULT hr;
    // Counts from 0, while the message counts from 1: index 0 goes with "argument 1". It is -1
    // where no single argument is to blame, as with a wrong count or an exception in the member.
    int arg;
    // Only a part of the description, so a case can give just the words that matter to it.
    const char* text;
  };
  // A value of a convertible kind that does not fit gives DISP_E_OVERFLOW: 40000 is above the
  // short maximum of 32767, 256 is above the byte maximum of 255, and NaN is treated the same way.
  // A value of the wrong kind gives DISP_E_TYPEMISMATCH, and so does an array too short for the
  // two numbers Twice needs.
  const Case cases[] = {
      {"Add", {Variant(int32_t(1))}, DISP_E_BADPARAMCOUNT, -1, "Add takes 2 arguments, not 1"},
      {"Add", {Variant(1.0), Variant(2.0), Variant(3.0)}, DISP_E_BADPARAMCOUNT, -1, "not 3"},
      {"Add", {Variant::from_utf8("seven"), Variant(1.0)}, DISP_E_TYPEMISMATCH, 0,
       "argument 1: cannot convert string to long"},
      {"Add", {Variant(1.0), Variant(40000.0)}, DISP_E_OVERFLOW, 1, "out of range for short"},
      {"Add", {Variant(1e300), Variant(1.0)}, DISP_E_OVERFLOW, 0, "out of range"},
      {"Add", {Variant(std::nan("")), Variant(1.0)}, DISP_E_OVERFLOW, 0, "out of range"},
      {"Add", {Variant::null(), Variant(1.0)}, DISP_E_TYPEMISMATCH, 0, "null to long"},
      {"Echo", {Variant(std::vector<Variant>{})}, DISP_E_TYPEMISMATCH, 0, "array to string"},
      {"Twice", {Variant(std::vector<Variant>{Variant(1.0)})}, DISP_E_TYPEMISMATCH, 0,
       "at least 2 numbers"},
      {"Twice", {Variant(1.0)}, DISP_E_TYPEMISMATCH, 0, "cannot convert double to array"},
      {"Count", {Variant(std::vector<Variant>{Variant(256.0)})}, DISP_E_OVERFLOW, 0, "range"},
      {"Fail", {}, DISP_E_EXCEPTION, -1, "no drawing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExcepInfo err;
    // Filled beforehand, so that a failing call which cleared or overwrote the result would show.
    Variant r(int32_t(7));
    EXPECT_EQ(disp.call(c.member, c.args, &r, &err), c.hr);
    EXPECT_EQ(err.arg_index, c.arg);
    EXPECT_NE(err.description.find(c.text), std::string::npos) << err.description;
    // The error source names the member called; upper and lower case are not told apart here.
    EXPECT_TRUE(zy::iequals_mbcs(err.source, c.member));
    EXPECT_EQ(r, Variant(int32_t(7)));  // no result on failure
  }
}

TEST_F(Dispatching, PropertiesAreReadAndWrittenAndNotCalledWithArguments) {
  EXPECT_EQ(call("title", {}).utf8(), "Kadrel");
  // The new value goes through the same conversion as a method argument: the long 12 reaches the
  // string setter as "12".
  EXPECT_EQ(disp.put("TITLE", Variant(int32_t(12))), S_OK);
  EXPECT_EQ(obj.title, "12");
  std::vector<Variant> none;
  // A put expects the new value as its argument, so an empty list is a wrong count.
  EXPECT_EQ(disp.invoke(1, DISPATCH_PROPERTYPUT, none, nullptr, nullptr), DISP_E_BADPARAMCOUNT);
  std::vector<Variant> one{Variant(1.0)};
  // Id 2 exists, but as a method without a setter, so the put finds no member; the argument's type
  // does not come into it.
  EXPECT_EQ(disp.invoke(2, DISPATCH_PROPERTYPUT, one, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

// The second call reuses an id under a new name, the third reuses a name, in other case, under a
// new id. Either would make a lookup ambiguous, so registration throws.
TEST(DispatchTable, AMemberGivenTwiceIsRefusedWhenTheTableIsBuilt) {
  DispatchTable<Sample> d;
  d.method(1, "Add", &Sample::Add);
  EXPECT_THROW(d.method(1, "Other", &Sample::Half), std::logic_error);
  EXPECT_THROW(d.method(2, "ADD", &Sample::Half), std::logic_error);
}

// ---- Events ----

struct Recorder : EventSink {
  std::string name;
  // Shared by the sinks of a test and not owned, so it must outlive them. One common log is what
  // makes the order between sinks visible.
  std::vector<std::string>* log;
  std::function<void(std::vector<Variant>&)> act;
  Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  // Logs before it acts, so an entry shows the value as it arrived and not the sink's own change.
  // It reads args[0] as a short, so an event sent here needs a short as its first argument.
  void on_event(const EventInfo& ev, std::vector<Variant>& args) override {
    log->push_back(name + ":" + ev.name + ":" + std::to_string(args[0].i2()));
    if (act) act(args);
  }
};

TEST(Events, EverySinkGetsTheEventInConnectionOrderAndSeesChangedArguments) {
  EventSource src({{-602, "KeyDown", {{VT_I2, true}, {VT_I2, false}}}});
  std::vector<std::string> log;
  auto a = std::make_shared<Recorder>("a", &log);
  auto b = std::make_shared<Recorder>("b", &log);
  auto c = std::make_shared<Recorder>("c", &log);
  // Sink a raises the value from 65 to 66. The sinks share one argument vector, so b and c log 66
  // and the code that fired the event finds 66 as well.
  a->act = [](std::vector<Variant>& args) { args[0] = Variant(int16_t(args[0].i2() + 1)); };
  const DWORD ca = src.advise(a);
  const DWORD cb = src.advise(b);
  const DWORD cc = src.advise(c);
  // Zero is what advise returns for a null sink, so a real connection must never get it as its
  // cookie.
  EXPECT_NE(ca, 0u);
  EXPECT_NE(ca, cb);
  std::vector<Variant> args{Variant(int16_t(65)), Variant(int16_t(0))};
  EXPECT_EQ(src.fire(-602, args), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"a:KeyDown:65", "b:KeyDown:66", "c:KeyDown:66"}));
  EXPECT_EQ(args[0].i2(), 66);

  // b disconnects c while the event goes round: c is skipped, and later events miss it too.
  log.clear();
  b->act = [&](std::vector<Variant>&) { src.unadvise(cc); };
  // The arguments still hold 66 from the first round, so a logs 66, raises it, and b logs 67.
  src.fire(-602, args);
  EXPECT_EQ(log, (std::vector<std::string>{"a:KeyDown:66", "b:KeyDown:67"}));
  EXPECT_EQ(src.unadvise(cc), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(src.connection_count(), 2u);

  // Wrong events are refused without reaching anyone.
  log.clear();
  // One argument for an event declared with two; the next call then uses an id the source does not
  // declare.
  std::vector<Variant> one{Variant(int16_t(1))};
  EXPECT_EQ(src.fire(-602, one), E_INVALIDARG);
  EXPECT_EQ(src.fire(5, args), E_INVALIDARG);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(src.advise(nullptr), 0u);
}

TEST(Events, ASinkMayDisconnectItselfWhileCalled) {
  EventSource src({{1, "AcceleratorKey", {{VT_I2, false}}}});
  std::vector<std::string> log;
  auto a = std::make_shared<Recorder>("a", &log);
  DWORD cookie = src.advise(a);
  // The function being run is stored inside the sink it disconnects. The source must keep the sink
  // alive until on_event returns, or this lambda would be destroyed while it is running.
  a->act = [&](std::vector<Variant>&) { src.unadvise(cookie); };
  a.reset();  // the source holds the only reference
  std::vector<Variant> args{Variant(int16_t(1))};
  // Fired twice but logged once: the second round finds no connection left.
  src.fire(1, args);
  src.fire(1, args);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(src.connection_count(), 0u);
}

}  // namespace
