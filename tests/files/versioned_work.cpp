/*
 * Runs operations on a file of versioned records and keeps a model in step: run_work updates the
 * model and acknowledges an operation only once run_op returned 0, while scan builds such a model
 * from the file itself.
 */
#include "versioned_work.h"

#include <fstream>

namespace vorn::test {

void apply(Model& model, const Op& op) {
  if (op.kind == Op::kAdd) model[op.key] = 0;
  if (op.kind == Op::kRewrite) ++model[op.key];
  if (op.kind == Op::kDelete) model.erase(op.key);
}

int run_op(brf_access* a, const Op& op, int expected) {
  if (op.kind == Op::kAdd) {
    const std::vector<uint8_t> r = versioned_record(op.key, 0);
    return brf_add(a, r.data(), uint32_t(r.size())) == kBrfOk ? 0 : 2;
  }
  int version = -1;
  if (read_versioned(a, op.key, true, &version) != kBrfOk || version != expected) return 3;
  const std::vector<uint8_t> r = versioned_record(op.key, op.kind == Op::kRewrite ? version + 1 : version);
  const uint16_t st = op.kind == Op::kRewrite ? brf_rewrite(a, r.data(), uint32_t(r.size())) : brf_delete(a, r.data());
  return st == kBrfOk ? 0 : 4;
}

int run_work(const std::string& path, const std::vector<Op>& ops, Channel& acks) {
  OpenedFile o(path);
  if (!o.access) return 1;
  Model model;
  for (const Op& op : ops) {
    // A key not yet in the model is inserted here at version 0, the version expected of a record
    // that was there before the work.
    if (const int failed = run_op(o.access, op, model[op.key])) return failed;
    apply(model, op);
    acks.send('+');
  }
  return 0;
}

bool scan(brf_access* a, Model* model) {
  brf_slct_key(a, 0);
  std::vector<uint8_t> buf(400);
  uint32_t len = 0;
  uint16_t st = brf_read_first(a, buf.data(), uint32_t(buf.size()), &len);
  while (st == kBrfOk) {
    int k = -1, version = -1;
    // A key met twice fails the scan, so the caller must pass an empty model.
    if (!parse_versioned(buf.data(), len, &k, &version) || model->count(k)) return false;
    (*model)[k] = version;
    st = brf_read_next(a, buf.data(), uint32_t(buf.size()), &len);
  }
  return st == kBrfEnd;
}

bool journal_says_change_under_way(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[16] = {};
  // A missing or empty journal gives false; 1 to 15 bytes give true.
  if (!in.read(head, sizeof head)) return in.gcount() != 0;  // a torn header is not a clean one
  // The lowest byte settles parity: number 259 is stored as 3, 1, and 3 is odd.
  return std::string(head, 8) != "VORNJNL2" || (static_cast<unsigned char>(head[8]) & 1) != 0;
}

}  // namespace vorn::test
