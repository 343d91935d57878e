// Compiler of the course description: one statement per line, "# ..." comments, named fields.
//   lap LENGTH
//   segment [name=NAME] start=N (length=N | end=N) [height=N] [slope=F | rise=F]
//   object pos=N height=N reach=N effect=F [seg=INDEX|NAME]
#include "tools/course/course_source.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

namespace course_tool {

using quirvane::CourseData;
using quirvane::CourseObject;
using quirvane::CourseSegment;

namespace {

// Segment indexes are stored in a uint8_t, and with 255 segments the last index is 254.
constexpr size_t kMaxCount = 255;

struct Field {
  std::string Key, Value;
};

// The casts are needed because the cctype functions are undefined for negative char values.
bool IsName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

// from_chars accepts no leading '+', so it is skipped by hand. Requiring p == e refuses trailing
// text such as "12x", and a number too large for int64_t comes back as an error in ec.
bool ParseInteger(const std::string& s, int64_t* v) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, *v);
  return ec == std::errc() && p == e && b != e;
}

bool ParseReal(const std::string& s, double* v) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, *v, std::chars_format::general);
  // from_chars also reads "inf" and "nan", which isfinite refuses here.
  return ec == std::errc() && p == e && b != e && std::isfinite(*v);
}

// One statement's fields, with the messages for its line.
class Statement {
 public:
  // The error list belongs to the caller and must outlive the statement; where is the "file:line"
  // put before each message.
  Statement(std::string where, std::vector<std::string>* errors) : where_(std::move(where)), errors_(errors) {}

  void Error(const std::string& message) {
    errors_->push_back(where_ + ": " + message);
    failed_ = true;
  }
  bool Failed() const { return failed_; }

  // Splits at the first '=', so a value may contain another one but neither side may be empty. A
  // repeated field is refused and its first value kept.
  bool Add(const std::string& token) {
    size_t eq = token.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == token.size()) {
      Error("expected FIELD=VALUE, found '" + token + "'");
      return false;
    }
    std::string key = token.substr(0, eq);
    if (fields_.count(key)) {
      Error("field '" + key + "' given twice");
      return false;
    }
    fields_[key] = token.substr(eq + 1);
    return true;
  }

  // Reports every field not in the allowed list.
  void Only(std::initializer_list<const char*> allowed) {
    // The map is walked in key order, so unknown fields are reported alphabetically and not as
    // written.
    for (const auto& [key, value] : fields_) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || key == a;
      if (!ok) {
        std::string list;
        for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
        Error("unknown field '" + key + "' (fields: " + list + ")");
      }
    }
  }

  bool Has(const char* key) const { return fields_.count(key) != 0; }
  // The pointer leads into fields_ and is valid only while the statement exists.
  const std::string* Raw(const char* key) const {
    auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : &it->second;
  }

  // An integer field within lo..hi; missing gives fallback, or an error when required.
  std::optional<int64_t> Integer(const char* key, int64_t lo, int64_t hi, std::optional<int64_t> fallback) {
    // An empty fallback is what marks a field as required. Every empty result therefore comes with
    // an error, which callers rely on when they test Failed() before using the value. The fallback
    // itself is not checked against lo..hi.
    const std::string* raw = Raw(key);
    if (!raw) {
      if (!fallback) Error(std::string("missing field '") + key + "'");
      return fallback;
    }
    int64_t v = 0;
    if (!ParseInteger(*raw, &v)) {
      Error(std::string(key) + "=" + *raw + ": not a whole number");
      return std::nullopt;
    }
    if (v < lo || v > hi) {
      Error(std::string(key) + "=" + *raw + ": outside " + std::to_string(lo) + ".." + std::to_string(hi));
      return std::nullopt;
    }
    return v;
  }

  // A real field that fits a float; missing gives fallback, or an error when required.
  std::optional<double> Real(const char* key, std::optional<double> fallback) {
    const std::string* raw = Raw(key);
    if (!raw) {
      if (!fallback) Error(std::string("missing field '") + key + "'");
      return fallback;
    }
    double v = 0;
    // A double beyond the float range is refused because the callers narrow the result to float.
    if (!ParseReal(*raw, &v) || std::fabs(v) > std::numeric_limits<float>::max()) {
      Error(std::string(key) + "=" + *raw + ": not a number");
      return std::nullopt;
    }
    return v;
  }

 private:
  std::string where_;
  std::vector<std::string>* errors_;
  std::map<std::string, std::string> fields_;
  bool failed_ = false;
};

// Held as int64_t so that differences such as end minus start can be formed and tested without
// overflow.
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// An object waiting for its segment index, with its source position kept for messages given after
// the line loop.
struct PendingObject {
  CourseObject Object;
  std::string Where;
  std::string SegRef;  // as written; empty = choose the covering segment
};

}  // namespace

// Works in three steps: read all lines, resolve the objects' segments, then hand over the course.
// Messages are appended to *errors, which may already hold some, so success is judged by whether
// the count has grown. On failure *out is left untouched.
bool CompileCourseSource(const std::string& text, const std::string& file_name, CourseData* out,
                         std::vector<std::string>* errors) {
  const size_t errors_before = errors->size();
  CourseData course;
  std::optional<int32_t> lap;
  std::map<std::string, size_t> names;  // segment name -> index
  std::vector<PendingObject> objects;

  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // The cut comes before the line is split into words, so a '#' ends the statement even inside a
    // value.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    Statement st(file_name + ":" + std::to_string(number), errors);
    // Words are split at white space, so "start = 5" is three tokens and is refused; a field is
    // written without spaces.
    std::vector<std::string> rest{std::istream_iterator<std::string>(words), {}};

    if (keyword == "lap") {
      if (rest.size() != 1) {
        st.Error("expected 'lap LENGTH'");
        continue;
      }
      int64_t v = 0;
      // A faulty lap line leaves lap empty, so the message about a missing one follows at the end
      // as well.
      if (!ParseInteger(rest[0], &v) || v < 1 || v > quirvane::kMaxLapLength) {
        st.Error("lap length '" + rest[0] + "' must be a whole number in 1.." +
                 std::to_string(quirvane::kMaxLapLength));
      } else if (lap) {
        st.Error("a second 'lap' line");
      } else {
        lap = static_cast<int32_t>(v);
      }
      continue;
    }
    if (keyword != "segment" && keyword != "object") {
      st.Error("unknown statement '" + keyword + "' (expected lap, segment or object)");
      continue;
    }
    bool fields_ok = true;
    // Add stands before && so that it runs for every token and all malformed ones are reported at
    // once.
    for (const std::string& token : rest) fields_ok = st.Add(token) && fields_ok;
    if (!fields_ok) continue;

    if (keyword == "segment") {
      st.Only({"name", "start", "length", "end", "height", "slope", "rise"});
      // Equal answers mean that both or neither were given, and both cases are refused.
      if (st.Has("length") == st.Has("end")) st.Error("give exactly one of 'length' and 'end'");
      if (st.Has("slope") && st.Has("rise")) st.Error("give at most one of 'slope' and 'rise'");
      // Stops before the values are read, as the combination of fields is already wrong.
      if (st.Failed()) continue;
      auto start = st.Integer("start", kInt32Min, kInt32Max, std::nullopt);
      auto height = st.Integer("height", kInt32Min, kInt32Max, 0);
      std::optional<int64_t> length;
      if (st.Has("length")) {
        length = st.Integer("length", 1, kInt32Max, std::nullopt);
      } else if (auto end = st.Integer("end", kInt32Min, kInt32Max, std::nullopt); end && start) {
        // With start=1000 and end=1500 the length becomes 500. Like length= itself, this path
        // gives at least 1, which the division by the length below depends on.
        if (*end <= *start || *end - *start > kInt32Max)
          st.Error("end=" + std::to_string(*end) + " must lie after start=" + std::to_string(*start));
        else
          length = *end - *start;
      }
      std::optional<double> slope = st.Real("slope", 0.0);
      if (st.Has("rise")) {
        auto rise = st.Real("rise", std::nullopt);
        // The rise is spread over the whole length: rise=200 over 500 gives a slope of 0.4.
        if (rise && length) slope = *rise / static_cast<double>(*length);
      }
      if (course.Segments.size() == kMaxCount) st.Error("more than 255 segments");
      // A name cannot begin with a digit, so it is never mistaken for an index in seg=. It is
      // stored with the index this segment gets when pushed below; should the statement fail
      // instead, the whole compile fails and the map is dropped with it.
      if (const std::string* name = st.Raw("name")) {
        if (!IsName(*name) || std::all_of(name->begin(), name->end(), ::isdigit))
          st.Error("name=" + *name + ": a name is letters, digits, '_' and '-', beginning with a letter or '_'");
        else if (names.count(*name))
          st.Error("a second segment named '" + *name + "'");
        else
          names[*name] = course.Segments.size();
      }
      // Besides reported errors, this makes sure that each optional holds a value before it is
      // read.
      if (st.Failed() || !start || !height || !length || !slope) continue;
      CourseSegment s;
      s.Start = static_cast<int32_t>(*start);
      s.BaseHeight = static_cast<int32_t>(*height);
      s.Slope = static_cast<float>(*slope);
      s.Length = static_cast<int32_t>(*length);
      course.Segments.push_back(s);
      continue;
    }

    // object
    st.Only({"pos", "height", "reach", "effect", "seg"});
    // All four fields are read before Failed() is tested, so one run reports every faulty field of
    // the line. Past that test each optional holds a value.
    auto pos = st.Integer("pos", kInt32Min, kInt32Max, std::nullopt);
    auto height = st.Integer("height", kInt32Min, kInt32Max, std::nullopt);
    // The range is that of int16_t, the type Reach is narrowed to.
    auto reach = st.Integer("reach", -32768, 32767, std::nullopt);
    auto effect = st.Real("effect", std::nullopt);
    if (objects.size() == kMaxCount) st.Error("more than 255 objects");
    if (st.Failed()) continue;
    PendingObject p;
    p.Object.Pos = static_cast<int32_t>(*pos);
    p.Object.Height = static_cast<int32_t>(*height);
    p.Object.Reach = static_cast<int16_t>(*reach);
    p.Object.Effect = static_cast<float>(*effect);
    p.Where = file_name + ":" + std::to_string(number);
    // Add refuses empty values, so an empty SegRef can only mean that seg= was not given.
    if (const std::string* seg = st.Raw("seg")) p.SegRef = *seg;
    objects.push_back(p);
  }

  if (!lap) errors->push_back(file_name + ": no 'lap LENGTH' line");
  // Reported only when nothing else went wrong, since a rejected segment line would also leave the
  // list empty.
  if (course.Segments.empty() && errors->size() == errors_before)
    errors->push_back(file_name + ": no segments (a course needs at least one)");

  // Segment references are resolved once every segment is known, so an object may name a later one.
  for (PendingObject& p : objects) {
    CourseObject& o = p.Object;
    const size_t count = course.Segments.size();
    if (p.SegRef.empty()) {
      // The segment under the object: the one covering its distance whose road is nearest its height.
      std::optional<size_t> best;
      double best_gap = 0;
      for (size_t i = 0; i < count; ++i) {
        const CourseSegment& s = course.Segments[i];
        // Both ends count as covered, so an object at a joint can belong to either segment. The
        // sum is made in 64 bits because start plus length can exceed int32_t.
        if (o.Pos < s.Start || int64_t(o.Pos) > int64_t(s.Start) + s.Length) continue;
        // For a segment from 1000 with base 100 and slope 0.5, an object at 1200 has the road at
        // 200; with height 250 its gap is 50.
        double road = double(o.Pos - s.Start) * s.Slope + s.BaseHeight;
        double gap = std::fabs(road - o.Height);
        // The strict comparison leaves a tie with the segment that comes first.
        if (!best || gap < best_gap) {
          best = i;
          best_gap = gap;
        }
      }
      // Without any segments no message is added here, because an error has been recorded by then.
      if (best)
        o.SegIndex = static_cast<uint8_t>(*best);
      else if (count > 0)
        errors->push_back(p.Where + ": no segment lies under pos=" + std::to_string(o.Pos) + "; give seg=");
      continue;
    }
    int64_t index = 0;
    // A reference that reads as a whole number is taken as an index counted from 0 in source
    // order; other text is looked up as a name.
    if (ParseInteger(p.SegRef, &index)) {
      if (index < 0 || static_cast<size_t>(index) >= count) {
        errors->push_back(p.Where + ": seg=" + p.SegRef + ": the course has segments 0.." +
                          std::to_string(count == 0 ? 0 : count - 1));
        continue;
      }
      o.SegIndex = static_cast<uint8_t>(index);
    } else if (auto it = names.find(p.SegRef); it != names.end()) {
      o.SegIndex = static_cast<uint8_t>(it->second);
    } else {
      errors->push_back(p.Where + ": seg=" + p.SegRef + ": no segment of that name");
    }
  }

  // Any error, from the lines or from the references, ends the compile here, before lap is read; a
  // missing lap is among those errors.
  if (errors->size() != errors_before) return false;
  course.LapLength = *lap;
  // The trailer repeats the lap length.
  course.Trailer = *lap;
  // Objects are added in source order, now with their segment indexes set.
  for (const PendingObject& p : objects) course.Objects.push_back(p.Object);
  *out = std::move(course);
  return true;
}

bool CompileCourseSourceFile(const std::string& path, CourseData* out, std::vector<std::string>* errors) {
  // Binary mode keeps the bytes as they are; a carriage return at a line end counts as white space
  // when the words are split.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors->push_back(path + ": cannot read the file");
    return false;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The path doubles as the file name in front of each message.
  return CompileCourseSource(text, path, out, errors);
}

}  // namespace course_tool
