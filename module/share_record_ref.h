// An owning handle of a share record from ZAVIShareGet: the record is
// released with ZAVIShareFree when the handle goes, on every path.
#ifndef ZAVI_MODULE_SHARE_RECORD_REF_H_
#define ZAVI_MODULE_SHARE_RECORD_REF_H_

#include "platform/share.h"

class ShareRecordRef {
 public:
  ShareRecordRef() = default;
  ~ShareRecordRef() {
    if (record_ != nullptr) ZAVIShareFree(record_);
  }
  ShareRecordRef(const ShareRecordRef&) = delete;
  ShareRecordRef& operator=(const ShareRecordRef&) = delete;

  // Looks share `name` up; true when ZAVIShareGet returned 0. Whatever it
  // returned, a record it handed out is this handle's.
  bool Get(const char* name) {
    return ZAVIShareGet(name, &record_) == 0;
  }

  const ShareRecord* get() const { return record_; }

 private:
  ShareRecord* record_ = nullptr;
};

#endif  // ZAVI_MODULE_SHARE_RECORD_REF_H_
