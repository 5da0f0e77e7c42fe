// A hive held in memory. Transactions keep an undo log: each change records
// how to take it back, and a transaction that ends without commit replays its
// part of the log backwards.
#include <functional>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "nt/registry/hive_store.h"

namespace nt {
namespace {

// Each key is a Node in nodes_, looked up by id. A node's children map gives fold order and its
// values map gives creation order, and the walks and listings read these maps directly.
class MemoryHive : public HiveStore {
 public:
  // The root node exists from construction, with parent 0; every other node is reached through its
  // parent's children map.
  explicit MemoryHive(bool writable) : writable_(writable) { nodes_[kRoot].record.id = kRoot; }

  bool Writable() const override { return writable_; }
  KeyId Root() const override { return kRoot; }

  // The write flag changes nothing here. Each call pushes the undo log's length as its mark, and
  // on failure replays, newest first, only the entries added after that mark. Example: an outer
  // body logs two changes at mark 0, then an inner body logs one at mark 2 and fails, so only that
  // one is undone. An inner success leaves its entries above the outer mark, so a later outer
  // failure still undoes them.
  LONG Run(bool /*write*/, TransactionBody body) override {
    marks_.push_back(undo_.size());
    const LONG rc = body();
    const size_t mark = marks_.back();
    marks_.pop_back();
    if (rc != ERROR_SUCCESS) {
      while (undo_.size() > mark) {
        undo_.back()();
        undo_.pop_back();
      }
    }
    // Only the outermost call empties the log, which makes its changes final.
    if (marks_.empty()) undo_.clear();
    return rc;
  }

  // A count of changes made through this object; undoing them does not lower it.
  LONG Version(uint64_t* version) override {
    *version = version_;
    return ERROR_SUCCESS;
  }

  LONG KeyExists(KeyId key) override {
    return nodes_.count(key) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }

  // The key must exist: at() throws std::out_of_range for an unknown id, in this and every other
  // method that looks a key up.
  LONG FindSubkey(KeyId parent, std::string_view fold, KeyRecord* out) override {
    const Node& node = nodes_.at(parent);
    auto it = node.children.find(std::string(fold));
    if (it == node.children.end()) return ERROR_FILE_NOT_FOUND;
    *out = nodes_.at(it->second).record;
    return ERROR_SUCCESS;
  }

  LONG AddSubkey(KeyId parent, std::string_view name, std::string_view key_class,
                 KeyId* id) override {
    // Undo never lowers this counter, so an id whose key was removed or rolled back is not handed
    // out again.
    const KeyId child = next_id_++;
    std::string fold = FoldName(name);
    Node& node = nodes_[child];
    node.parent = parent;
    node.record = KeyRecord{child, std::string(name), fold, std::string(key_class)};
    nodes_.at(parent).children[fold] = child;
    Changed([this, child, parent, fold] {
      nodes_.at(parent).children.erase(fold);
      nodes_.erase(child);
    });
    *id = child;
    return ERROR_SUCCESS;
  }

  LONG HasSubkeys(KeyId key, bool* any) override {
    *any = !nodes_.at(key).children.empty();
    return ERROR_SUCCESS;
  }

  LONG RemoveKey(KeyId key) override {
    // The node is moved out before it is erased, so the undo entry can put back its record and
    // values unchanged.
    Node saved = std::move(nodes_.at(key));
    nodes_.erase(key);
    nodes_.at(saved.parent).children.erase(saved.record.fold);
    Changed([this, key, saved = std::move(saved)] {
      nodes_.at(saved.parent).children[saved.record.fold] = key;
      nodes_[key] = saved;
    });
    return ERROR_SUCCESS;
  }

  LONG NextSubkey(KeyId parent, const std::string* after_fold, KeyRecord* out) override {
    const auto& children = nodes_.at(parent).children;
    // upper_bound gives the first fold strictly after the cursor, so a walk resumes even if the
    // cursor's own key was removed meanwhile.
    auto it = after_fold == nullptr ? children.begin() : children.upper_bound(*after_fold);
    if (it == children.end()) return ERROR_NO_MORE_ITEMS;
    *out = nodes_.at(it->second).record;
    return ERROR_SUCCESS;
  }

  LONG SubkeyAt(KeyId parent, DWORD index, KeyRecord* out) override {
    const auto& children = nodes_.at(parent).children;
    if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
    *out = nodes_.at(std::next(children.begin(), index)->second).record;
    return ERROR_SUCCESS;
  }

  LONG NextValue(KeyId key, int64_t after_seq, ValueRecord* out) override {
    const auto& values = nodes_.at(key).values;
    // Sequence numbers only grow and are shared by every key, so the first one above after_seq is
    // the next value created.
    auto it = values.upper_bound(after_seq);
    if (it == values.end()) return ERROR_NO_MORE_ITEMS;
    *out = it->second;
    return ERROR_SUCCESS;
  }

  LONG ValueAt(KeyId key, DWORD index, ValueRecord* out) override {
    const auto& values = nodes_.at(key).values;
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    *out = std::next(values.begin(), index)->second;
    return ERROR_SUCCESS;
  }

  LONG FindValue(KeyId key, std::string_view fold, ValueRecord* out) override {
    const Node& node = nodes_.at(key);
    auto it = node.value_by_fold.find(std::string(fold));
    if (it == node.value_by_fold.end()) return ERROR_FILE_NOT_FOUND;
    *out = node.values.at(it->second);
    return ERROR_SUCCESS;
  }

  LONG PutValue(KeyId key, std::string_view name, DWORD type, std::string_view data) override {
    Node& node = nodes_.at(key);
    const std::string fold = FoldName(name);
    auto it = node.value_by_fold.find(fold);
    if (it != node.value_by_fold.end()) {
      ValueRecord& value = node.values.at(it->second);
      // The old record is captured before it is overwritten. Name, fold and sequence number stay
      // the same, so the undo only restores the values entry.
      Changed([this, key, old = value] { nodes_.at(key).values[old.seq] = old; });
      value.type = type;
      value.data = std::string(data);
      return ERROR_SUCCESS;
    }
    // A new value takes the next hive-wide number, which places it after every existing value of
    // its key.
    const int64_t seq = next_seq_++;
    node.values[seq] =
        ValueRecord{.seq = seq, .name = std::string(name), .type = type, .data = std::string(data)};
    node.value_by_fold[fold] = seq;
    Changed([this, key, seq, fold] {
      Node& n = nodes_.at(key);
      n.values.erase(seq);
      n.value_by_fold.erase(fold);
    });
    return ERROR_SUCCESS;
  }

  LONG RemoveValue(KeyId key, std::string_view fold) override {
    Node& node = nodes_.at(key);
    auto it = node.value_by_fold.find(std::string(fold));
    if (it == node.value_by_fold.end()) return ERROR_FILE_NOT_FOUND;
    ValueRecord saved = node.values.at(it->second);
    node.values.erase(it->second);
    node.value_by_fold.erase(it);
    Changed([this, key, saved, fold = std::string(fold)] {
      Node& n = nodes_.at(key);
      n.values[saved.seq] = saved;
      n.value_by_fold[fold] = saved.seq;
    });
    return ERROR_SUCCESS;
  }

  LONG ListSubkeys(KeyId parent, std::vector<KeyRecord>* out) override {
    out->clear();
    for (const auto& [fold, child] : nodes_.at(parent).children) {
      out->push_back(nodes_.at(child).record);
    }
    return ERROR_SUCCESS;
  }

  LONG ListValues(KeyId key, std::vector<ValueRecord>* out) override {
    out->clear();
    for (const auto& [seq, value] : nodes_.at(key).values) out->push_back(value);
    return ERROR_SUCCESS;
  }

  LONG ListChildValues(KeyId parent, std::vector<KeyValues>* out) override {
    out->clear();
    for (const auto& [fold, child] : nodes_.at(parent).children) {
      KeyValues listed{.key = child, .values = {}};
      // ListValues always succeeds here; children without values are left out.
      if (LONG e = ListValues(child, &listed.values)) return e;
      if (!listed.values.empty()) out->push_back(std::move(listed));
    }
    return ERROR_SUCCESS;
  }

 private:
  static constexpr KeyId kRoot = 1;

  struct Node {
    KeyId parent = 0;
    KeyRecord record;
    std::map<std::string, KeyId> children;  // by fold
    std::map<int64_t, ValueRecord> values;  // by sequence number
    // Maps fold to sequence number, so FindValue, PutValue and RemoveValue reach a value by name.
    std::unordered_map<std::string, int64_t> value_by_fold;
  };

  // Every change bumps the version, but an undo step is kept only while some Run is executing;
  // outside one, a change cannot be taken back.
  void Changed(std::function<void()> undo) {
    ++version_;
    if (!marks_.empty()) undo_.push_back(std::move(undo));
  }

  bool writable_;
  std::unordered_map<KeyId, Node> nodes_;
  KeyId next_id_ = kRoot + 1;
  int64_t next_seq_ = 1;
  uint64_t version_ = 0;
  std::vector<std::function<void()>> undo_;
  // One entry per executing Run: the undo log length when it began.
  std::vector<size_t> marks_;
};

}  // namespace

std::unique_ptr<HiveStore> MakeMemoryHive(bool writable) {
  return std::make_unique<MemoryHive>(writable);
}

}  // namespace nt
