#include "core/platform/file_replacement.h"

#include <utility>

TFileReplacement::TFileReplacement(std::string temporary_folder) : impl_(TImpl::Make(std::move(temporary_folder)))
{
}

TFileReplacement::~TFileReplacement() = default;

bool TFileReplacement::SetTarget(const std::string& path, const TFileIdentity& read)
{
    return impl_->SetTarget(path, read);
}

bool TFileReplacement::Create()
{
    return impl_->Create();
}

TOutputFile& TFileReplacement::file()
{
    return impl_->file();
}

TFileReplacement::TResult TFileReplacement::Replace()
{
    return impl_->Replace();
}
