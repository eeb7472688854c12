// The query driver's open, its record slots and the preparation of the
// queries a process's scopes name.
#include "runtime/types/query/query_driver.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_paths.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "runtime/process/file_opening.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_surfaces.h"
#include "runtime/types/query/active_queries.h"
#include "runtime/types/query/key_order_result.h"
#include "runtime/types/query/opener_scope.h"
#include "runtime/types/query/progress_line.h"
#include "runtime/types/query/query_progress.h"
#include "runtime/types/query/query_definition.h"
#include "runtime/types/query/query_event_points.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/query/query_session_files.h"
#include "runtime/types/query/query_session_scopes.h"
#include "runtime/types/query/query_stream.h"
#include "runtime/types/query/query_tags.h"
#include "runtime/frames/service_requests.h"

namespace vorn {

namespace {

constexpr const char* kModule = "PB";

struct QueryStream;

// An active query's block: what it reads, what it asks and its result.
struct QueryBlock {
  uint32_t level = 0;
  std::string application, version, process;
  uint32_t id = 0;
  arb* primary = nullptr;  // reads the underlying file for the selection
  std::vector<uint8_t> record;
  QueryDefinition definition;
  std::unique_ptr<PointerFile> pointers;
  bool sorted = false;
  uint32_t sort_status = 0;
  // Positions are primary-key values (files of the SQL driver), else
  // record addresses.
  bool positions_are_keys = false;
  // A tagged query's result is the records the user tagged, in that order.
  bool tagged = false;
  uint32_t tag_length = 0;  // of a tag's position
  // The query process's tag (its data area 17) as its event points left it.
  std::array<char, 4> tag{' ', ' ', ' ', ' '};
  QueryCounters counters;
  ProgressLine progress;
  std::vector<QueryStream*> streams;
  // A constrained query reads the result of the query it replaced, hidden
  // from look-ups and ended after this one.
  std::unique_ptr<ActiveQuery> source;
  std::vector<uint8_t> source_position;
  // The query process's areas as it left them, for its event points.
  std::unique_ptr<QuerySession> session;
  // The opener's scope the result was built under (OpenerScope::identity).
  std::vector<uint8_t> opener_scope;
};

// One reader's stream over a query.
struct QueryStream {
  QueryBlock* query = nullptr;
  arb* alternate = nullptr;  // reads, writes, rewrites and deletes the records
  QueryStreamState state;
  std::vector<uint8_t> position;  // of the record delivered last
};

std::map<uint32_t, std::unique_ptr<QueryBlock>>& blocks() {
  static std::map<uint32_t, std::unique_ptr<QueryBlock>> by_id;
  return by_id;
}

QueryStream* stream_of(STRM* stream) { return static_cast<QueryStream*>(stream->driver_block); }

void copy_outcome(arb* caller, const arb* used) {
  caller->status = used->status;
  caller->os_error = used->os_error;
}

void detach_or_report(arb* access, const char* failure) {
  if (access && !fm_detach(access)) err_report(access->status, failure, kModule, __LINE__);
}

void end_query_block(uint32_t id) {
  auto it = blocks().find(id);
  if (it == blocks().end()) return;
  QueryBlock& q = *it->second;
  for (QueryStream* s : q.streams) {
    detach_or_report(s->alternate, "detach alt");
    s->alternate = nullptr;
    s->query = nullptr;
  }
  detach_or_report(q.primary, "can't close pcf");
  if (q.pointers && !q.pointers->remove()) sys_err(kModule, __LINE__, "scratch ptr file");
  std::unique_ptr<ActiveQuery> source = std::move(q.source);
  blocks().erase(it);
  if (source && source->on_end) source->on_end();
}

// The query's work files go where the query's application keeps its
// temporary files.
std::string work_directory(const QueryBlock& q) {
  const txt_desc& root = ctl.data_path;
  const std::string base = root.text ? std::string(root.text, strnlen(root.text, root.len)) : std::string(".");
  return base + "/" + q.application + "/Tmpdata";
}

// A tagged query's result: its tags, between event points 9 and 10.
bool take_tags(QueryBlock& q, QueryEventPoints* points) {
  if (points) points->run(kQueryPreExecute);
  TaggedResult r = tagged_pointers(q.level, q.application, q.process, q.tag_length);
  if (points) {
    points->run(kQueryPostExecute);
    q.tag = points->query_tag();
  }
  if (!r.pointers) {
    q.sort_status = r.status ? r.status : kFmOtherError;
    err_report(q.sort_status, r.error.c_str(), "PBUTIL", __LINE__);
    return false;
  }
  q.counters.included = static_cast<uint32_t>(r.pointers->count());
  q.pointers = std::move(r.pointers);
  return true;
}

// The result built from a key of the primary file whose entries come in
// the sort's order (key_order_result.h), when nothing the records alone
// would tell is asked: no event point judges records, and a progress line
// shown while selecting counts the same in any order (nothing is
// excluded). The primary is the whole native file, read on key 0 (the
// driver offers the walk only without scopes). False, with the counters
// as they were, when the key cannot give the result; the caller sorts.
bool take_key_order(QueryBlock& q, const QueryPlan& plan, const QueryEventPoints* points, const SortFiles& files) {
  arb& primary = *q.primary;
  if (q.source || q.positions_are_keys || primary.key_number != 0 || (points && points->judges_records()) ||
      (progress_wanted() && !plan.selection.steps.empty()))
    return false;
  const pfb* physical = primary.owner && primary.owner->current && primary.owner->current->file
                            ? primary.owner->current->file->physical
                            : nullptr;
  if (!physical) return false;
  std::optional<KeyBytes> key = key_for_query(physical->key_section, plan, q.definition.tests);
  if (!key) return false;
  const uint16_t key_number = key->key_number;
  const QueryCounters before = q.counters;
  KeyOrderResult result(plan, std::move(*key), static_cast<uint32_t>(q.record.size()), primary.position_length,
                        query_run_memory(), files);
  // Whether a progress line is shown is asked once: without one the
  // entries go to the result a run at a time.
  const bool progress = progress_wanted();
  const KeyWalk walk = fm_walk_key_runs(&primary, key_number, [&](const KeyEntries& run) {
    if (!progress) return result.add_entries(run, q.counters);
    for (uint32_t i = 0; i < run.count; ++i) {
      // The line the sort's read would show before this record.
      q.progress.update(ProgressKind::kSelecting, q.counters);
      if (!result.add(run.keys + i * run.key_stride, run.key_length, run.positions + i * run.position_length,
                      run.position_length, q.counters))
        return false;
    }
    return true;
  });
  std::unique_ptr<PointerFile> pointers = walk == KeyWalk::kDone ? result.finish() : nullptr;
  if (!pointers) {
    q.counters = before;
    return false;
  }
  // And the line of the read that finds the end.
  q.progress.update(ProgressKind::kSelecting, q.counters);
  q.pointers = std::move(pointers);
  return true;
}

// The first read of any stream: the selection and the sort into the
// pointer file.
bool ensure_sorted(QueryBlock& q) {
  if (q.sorted) return q.pointers != nullptr;
  q.sorted = true;
  arb& primary = *q.primary;
  primary.record = q.record.data();
  primary.buffer_size = static_cast<uint16_t>(q.record.size());
  primary.mode = arb_mode::kFirst;
  if (!fm_start(&primary) && primary.status != kFmNotFound) {
    q.sort_status = primary.status;
    return false;
  }
  const std::string directory = work_directory(q);
  if (!ss_mkpath((directory + "/").c_str())) {
    q.sort_status = kFmOtherError;
    err_report(q.sort_status, "can't create work file", "PBUTIL", __LINE__);
    return false;
  }
  // Each read shows the line the records taken so far are due for.
  auto read_next = [&q](arb& a) {
    q.progress.update(ProgressKind::kSelecting, q.counters);
    a.mode = 0;
    const bool ok = fm_rdnxt(&a);
    // A constrained query's input is another query's result, which ends
    // with its own status.
    if (!ok && a.status == query_status::kEndOfResult) a.status = kFmNotFound;
    return ok;
  };
  // The query process's event points run for this selection only; without
  // code at them the plan has none.
  std::unique_ptr<QueryEventPoints> points =
      QueryEventPoints::load(q.application, q.version, q.process, q.session.get());
  if (q.tagged) return take_tags(q, points.get());
  QueryPlan plan = q.definition.plan;
  if (points) {
    points->run(kQueryPreExecute);
    const size_t length = q.record.size();
    plan.event_point = [&points, length](int point, const uint8_t* record) {
      return points->judge(static_cast<uint16_t>(point), record, length);
    };
  }
  if (take_key_order(q, plan, points.get(), SortFiles{directory, q.id})) {
    if (points) {
      points->run(kQueryPostExecute);
      q.tag = points->query_tag();
    }
    q.progress.close();
    return true;
  }
  QuerySelectionResult r =
      select_and_sort(primary, read_next, plan, query_run_memory(), SortFiles{directory, q.id}, q.counters);
  if (points) {
    points->run(kQueryPostExecute);
    q.tag = points->query_tag();
  }
  q.progress.close();
  if (!r.pointers) {
    q.sort_status = r.status ? r.status : kFmOtherError;
    if (!r.error.empty()) err_report(q.sort_status, r.error.c_str(), "PBUTIL", __LINE__);
    return false;
  }
  q.pointers = std::move(r.pointers);
  return true;
}

// A file whose positions are the values of its primary key (an SQL table)
// is read back by key, not by record address.
bool read_by_position_key(arb& alternate, const PointerRecord& record, arb& caller) {
  constexpr uint16_t kKeptBits = arb_mode::kHold | arb_mode::kShareable | arb_mode::kRefuseHeld;
  const bool ok = read_by_key(&alternate, 0, record.position.data(), static_cast<uint16_t>(record.position.size()),
                              caller.record, caller.buffer_size, static_cast<uint16_t>(caller.mode & kKeptBits));
  caller.record_length = alternate.record_length;
  copy_outcome(&caller, &alternate);
  return ok;
}

QueryStreamSource source_of(QueryStream& s) {
  QueryBlock& q = *s.query;
  QueryStreamSource source;
  source.levels = q.definition.plan.levels;
  source.fetch = [&q](uint64_t index, PointerRecord* record) {
    return q.pointers->read(index, record) ? 0u : kFmNotFound;
  };
  source.position = [&s](const PointerRecord& record, arb& caller) {
    const bool ok = s.query->positions_are_keys
                        ? read_by_position_key(*s.alternate, record, caller)
                        : position_on_record(*s.alternate, [](arb& a) { return fm_read(&a); }, record, caller);
    if (ok) {
      // The reader's position is the stream's own copy: the record's
      // position in the underlying file, which a later read of the reader
      // (by position) names the record with.
      s.position = record.position;
      caller.position = s.position.data();
      caller.position_length = static_cast<uint16_t>(s.position.size());
    }
    return ok;
  };
  return source;
}

// ---- the slots

bool pb_rdnxt(arb* caller, STRM* stream) {
  QueryStream* s = stream_of(stream);
  if (!s || !s->query) {
    caller->status = kFmOtherError;
    return false;
  }
  if (caller->mode & arb_mode::kFirst) restart_query_stream(s->state);
  if (!ensure_sorted(*s->query)) {
    caller->status = s->query->sort_status;
    return false;
  }
  const bool delivered = pb_rdnxt_step(s->state, source_of(*s), *caller);
  QueryBlock& q = *s->query;
  q.counters.delivered = static_cast<uint32_t>(s->state.delivered);
  if (delivered) q.progress.update(ProgressKind::kProcessing, q.counters);
  else q.progress.close();
  return delivered;
}

bool pb_start(arb* caller, STRM* stream) {
  QueryStream* s = stream_of(stream);
  if (!s || !s->query) {
    caller->status = kFmOtherError;
    return false;
  }
  if (!ensure_sorted(*s->query) && s->query->sort_status != kFmNotFound) {
    caller->status = s->query->sort_status;
    return false;
  }
  restart_query_stream(s->state);
  caller->status = 0;
  return true;
}

// A record call passed to the underlying file through the stream's
// alternate access block, with the caller's buffer, mode, key and
// position; what it answers goes back to the caller.
template <bool (*Operation)(arb*)>
bool pass_through(arb* caller, STRM* stream) {
  QueryStream* s = stream_of(stream);
  if (!s || !s->alternate) {
    caller->status = kFmOtherError;
    return false;
  }
  arb* a = s->alternate;
  if (!(caller->mode & arb_mode::kLocate)) {
    a->record = caller->record;
    a->buffer_size = caller->buffer_size;
  }
  a->record_length = caller->record_length;
  a->mode = caller->mode;
  a->lock_wait = caller->lock_wait;
  a->key = caller->key;
  a->key_length = caller->key_length;
  a->key_number = caller->key_number;
  if (caller->position && a->position)
    std::memcpy(a->position, caller->position, std::min(caller->position_length, a->position_length));
  const bool ok = Operation(a);
  if (caller->mode & arb_mode::kLocate) caller->record = a->record;
  caller->record_length = a->record_length;
  caller->record_address = a->record_address;
  if (caller->position && a->position)
    std::memcpy(caller->position, a->position, std::min(caller->position_length, a->position_length));
  copy_outcome(caller, a);
  return ok;
}

bool pb_close(arb* caller, STRM* stream) {
  QueryStream* s = stream_of(stream);
  if (s && s->alternate && !fm_detach(s->alternate)) {
    copy_outcome(caller, s->alternate);
    err_report(s->alternate->status, "can't close PCF file", kModule, __LINE__);
  }
  if (s) s->alternate = nullptr;
  caller->status = 0;
  return true;
}

bool pb_free_strm(arb* caller, STRM* stream) {
  QueryStream* s = stream_of(stream);
  if (!s) return true;
  if (s->alternate) detach_or_report(s->alternate, "detach alt_pcf");
  if (s->query) std::erase(s->query->streams, s);
  delete s;
  stream->driver_block = nullptr;
  caller->status = 0;
  return true;
}

fms_vector make_query_vector() {
  fms_vector v;
  v.fms_close = pb_close;
  v.fms_del = pass_through<fm_del>;
  v.fms_detach = pb_free_strm;
  v.fms_rdnxt = pb_rdnxt;
  v.fms_read = pass_through<fm_read>;
  v.fms_release = pass_through<fm_release>;
  v.fms_rewrite = pass_through<fm_rewrite>;
  v.fms_start = pb_start;
  v.fms_write = pass_through<fm_write>;
  return v;
}

// ---- building a query

// A query read through another query's result: that result hands out
// positions in the underlying file, as long as its stream's own reader's;
// the sort takes their length before the first read.
void take_source_positions(QueryBlock& q) {
  STRM* current = q.primary->owner ? q.primary->owner->current : nullptr;
  if (!current || current->vector != &query_vector) return;
  const QueryStream* source = stream_of(current);
  const uint16_t length = source && source->alternate ? source->alternate->position_length : 0;
  q.source_position.assign(length, 0);
  q.primary->position = q.source_position.data();
  q.primary->position_length = length;
}

// The queries being built, by level, application and name. A query whose
// session names a source query is attached over that query's result, which
// may be built in turn: two queries over each other's results (or one over
// its own) would build each other without end.
class QueriesInTheMaking {
 public:
  explicit QueriesInTheMaking(const QueryScope& scope)
      : key_(std::to_string(scope.level) + "/" + std::string(scope.application) + "/" + std::string(scope.process)),
        entered_(making().insert(key_).second) {}
  ~QueriesInTheMaking() {
    if (entered_) making().erase(key_);
  }
  QueriesInTheMaking(const QueriesInTheMaking&) = delete;
  QueriesInTheMaking& operator=(const QueriesInTheMaking&) = delete;
  // False when the query is being built already, further up.
  bool entered() const { return entered_; }

 private:
  static std::set<std::string>& making() {
    static std::set<std::string> keys;
    return keys;
  }
  std::string key_;
  bool entered_;
};

// The query's primary file: the underlying file, or for a constrained
// query the result of the query it replaces, within the opener's scope.
QueryBlock* build_query(const QueryScope& scope, STRM* stream, OpenerScope& opener, uint32_t id,
                        arb* constrained = nullptr) {
  const QueriesInTheMaking guard(scope);
  if (!guard.entered()) {
    err_report(kFmOtherError, "query defined over itself", "PBUTIL", __LINE__);
    return nullptr;
  }
  auto q = std::make_unique<QueryBlock>();
  q->level = scope.level;
  q->application = std::string(scope.application);
  q->version = std::string(scope.version);
  q->process = std::string(scope.process);
  q->id = id ? id : next_query_id();
  if (!load_query_definition(scope.level, scope.application, scope.version, scope.process, q->definition)) {
    if (!q->definition.error.empty())
      err_report(q->definition.status ? q->definition.status : kFmOtherError, q->definition.error.c_str(), "PBUTIL",
                 __LINE__);
    return nullptr;
  }
  const pfb* physical = stream->file->physical;
  q->record.assign(physical ? physical->record_length : 0, 0);
  if (!query_fields_fit(q->definition, static_cast<uint32_t>(q->record.size()))) {
    err_report(kFmOtherError, "query field outside the record", "PBUTIL", __LINE__);
    return nullptr;
  }
  q->tagged = query_is_tagged(scope.application, scope.version, scope.process);
  q->positions_are_keys = q->tagged ? !tags_are_record_addresses(physical)
                                    : physical && file_systems.sql.vector && physical->vector == file_systems.sql.vector;
  auto session = std::make_unique<QuerySession>();
  if (load_query_session(scope.level, scope.application, scope.version, scope.process, *session))
    q->session = std::move(session);
  // A query defined over another query's result, or with values passed to
  // it, reads only what the user saw it define. A constrained query's
  // older result was built under the same scopes already.
  QuerySessionScopes narrowed;
  if (!constrained && q->session &&
      !narrowed.build(*q->session, scope.level, scope.version, static_cast<uint32_t>(q->record.size())))
    return nullptr;
  AttachRequest whole_file;
  whole_file.scopes = append_scope(narrowed.first(), opener.get());
  q->primary = constrained ? constrained : fm_attach(stream->file->master, &whole_file, scope.level);
  q->opener_scope = opener.identity();
  if (!q->primary) return nullptr;
  if (!constrained) take_source_positions(*q);
  if (q->tagged) q->tag_length = tag_position_length(physical, q->primary->position_length);
  auto entry = std::make_unique<ActiveQuery>();
  entry->level = q->level;
  entry->application = q->application;
  entry->process = q->process;
  entry->query_id = q->id;
  const uint32_t key = q->id;
  entry->on_end = [key] { end_query_block(key); };
  QueryBlock* block = q.get();
  blocks()[key] = std::move(q);
  add_active_query(std::move(entry));
  return block;
}

// An active query of the key, reused, rebuilt or replaced as the scope's
// mode says.
// Mode 3 with an active query: a new query of the same key over the old
// one's result, read through the driver as a query scope of mode 4 without
// levels; the old query leaves the look-ups and ends with the new one.
QueryBlock* constrain(const QueryScope& scope, STRM* stream, OpenerScope& opener, ActiveQuery* old) {
  QueryScope reuse = scope;
  reuse.levels_wanted = false;
  reuse.mode = 4;
  std::vector<uint8_t> fields = encode_query_scope(reuse);
  scb old_result;
  old_result.type = kScbQuery;
  old_result.query = fields.data();
  old_result.query_length = static_cast<uint32_t>(fields.size());
  // The older result comes in its own sort order: a scope of the opener
  // checked on each read of it would end the reading at the first record
  // past the scope, so the constrained query narrows only what the older
  // one selected.
  AttachRequest request;
  request.scopes = &old_result;
  arb* reader = fm_attach(stream->file->master, &request, scope.level);
  if (!reader) {
    err_report(kFmOtherError, "constrain pcf", kModule, __LINE__);
    return nullptr;
  }
  std::unique_ptr<ActiveQuery> hidden = hide_active_query(old);
  QueryBlock* built = build_query(scope, stream, opener, 0, reader);
  if (built) {
    // The older result hands out positions in the underlying file, as long
    // as its own reader's; the sort takes their length before the first
    // read.
    auto it = blocks().find(hidden->query_id);
    const uint16_t length = it != blocks().end() && it->second->primary ? it->second->primary->position_length : 0;
    built->source_position.assign(length, 0);
    reader->position = built->source_position.data();
    reader->position_length = length;
    built->source = std::move(hidden);
    return built;
  }
  detach_or_report(reader, "detach constrained pcf");
  if (hidden->on_end) hidden->on_end();
  return nullptr;
}

QueryBlock* find_or_build(const QueryScope& scope, STRM* stream, OpenerScope& opener) {
  ActiveQuery* active = find_active_query(scope.level, std::string(scope.application), std::string(scope.process));
  uint32_t id = 0;
  if (active) {
    auto it = blocks().find(active->query_id);
    QueryBlock* existing = it == blocks().end() ? nullptr : it->second.get();
    if (existing && scope.mode == 4) return existing;
    if (existing && scope.mode == 3) return constrain(scope, stream, opener, active);
    // A result built for an opener of another scope holds other records.
    if (existing && scope.mode != 2 && existing->opener_scope == opener.identity()) {
      QueryDefinition now;
      if (load_query_definition(scope.level, scope.application, scope.version, scope.process, now) &&
          now.qparm == existing->definition.qparm && now.lines == existing->definition.lines &&
          now.sorts == existing->definition.sorts)
        return existing;
    }
    if (scope.mode == 2) id = active->query_id;
    end_active_query(active);
  }
  return build_query(scope, stream, opener, id);
}

const fscb* first_query_scope(const fscb* scope) {
  while (scope && scope->type != kFscbQuery) scope = scope->next;
  return scope;
}

}  // namespace

const fms_vector query_vector = make_query_vector();

std::vector<uint8_t> encode_query_scope(const QueryScope& scope) {
  std::vector<uint8_t> bytes(kQueryScopeSize, ' ');
  put_u32(bytes.data(), 0, scope.level);
  auto put_text = [&](size_t at, std::string_view text, size_t width) {
    std::copy_n(text.begin(), std::min(text.size(), width), bytes.begin() + static_cast<ptrdiff_t>(at));
  };
  put_text(4, scope.application, 3);
  put_text(7, scope.version, 2);
  put_text(9, scope.process, 30);
  bytes[39] = 0;
  bytes[40] = scope.levels_wanted ? 1 : 0;
  bytes[41] = scope.mode;
  return bytes;
}

bool decode_query_scope(const uint8_t* bytes, size_t length, QueryScope& out) {
  if (!bytes || length < kQueryScopeSize) return false;
  const char* c = reinterpret_cast<const char*>(bytes);
  out.level = get_u32(bytes, 0);
  out.application = {c + 4, 3};
  out.version = {c + 7, 2};
  out.process = {c + 9, 30};
  out.levels_wanted = bytes[40] != 0;
  out.mode = bytes[41];
  return true;
}

bool pb_open_qry(arb* access, STRM* stream, const fscb* scopes) {
  const fscb* scope = first_query_scope(scopes);
  QueryScope q;
  if (!scope || !decode_query_scope(scope->query.fields, scope->query.length, q)) {
    sys_err(kModule, __LINE__, "invalid scb type");
    access->status = query_status::kNotBuilt;
    return false;
  }
  OpenerScope opener(scopes);
  QueryBlock* query = find_or_build(q, stream, opener);
  if (!query) {
    access->status = query_status::kNotBuilt;
    return false;
  }
  auto s = std::make_unique<QueryStream>();
  s->query = query;
  // A tagged query has no sort and so no groups.
  s->state.levels_wanted = q.levels_wanted && !query->tagged;
  AttachRequest whole_file;
  s->alternate = fm_attach(stream->file->master, &whole_file, q.level);
  if (!s->alternate) {
    access->status = query_status::kNotBuilt;
    return false;
  }
  query->streams.push_back(s.get());
  stream->vector = &query_vector;
  stream->driver_block = s.release();
  stream->state = kStrmPositioned;
  return true;
}

void pb_open_all(ProcessControl& p, scb* scopes) {
  for (scb* s = scopes; s; s = s->next) {
    if (s->type != kScbQuery) continue;
    QueryScope q;
    if (!decode_query_scope(static_cast<const uint8_t*>(s->query), s->query_length, q)) continue;
    const bool active = find_active_query(q.level, std::string(q.application), std::string(q.process)) != nullptr;
    if ((active && q.mode != 2) || query_is_prepared(q.level, q.application, q.process)) continue;
    Request r = request_from_template(q.application, q.version, kProcQuery, q.process, kInvocSubprocess);
    uint8_t* request = r.data();
    request[req::kSubtype] = 1;
    put_caller_surfaces(request, p);
    put_u32(request, req::kParent, p.handle);
    put_u32(request, req::kResult, 0);
    pi_exec(request);
  }
}

bool pb_get_pos(arb* access, QueryPosition& out) {
  STRM* stream = access && access->owner ? access->owner->current : nullptr;
  if (!stream || stream->vector != &query_vector) return false;
  QueryStream* s = stream_of(stream);
  if (!s || !s->query) return false;
  ensure_sorted(*s->query);
  out.included = s->query->counters.included;
  out.tag = s->query->tag;
  return true;
}

bool pb_query_tag(ProcessControl& p, char tag[4]) {
  QueryPosition position;
  if (!pb_get_pos(p.pcf_access, position)) return false;
  std::memcpy(tag, position.tag.data(), position.tag.size());
  return true;
}

void install_query_driver() {
  file_systems.query = DriverStart{nullptr, &query_vector};
  file_systems.open_query = pb_open_qry;
}

scb* open_query_files(ProcessControl& p, scb* scopes) {
  pb_open_all(p, scopes);
  return scopes;
}

}  // namespace vorn
