#include "core/platform/file_replacement.h"

#include <utility>

TFileReplacement::TFileReplacement(std::string temporary_folder, TWaitTurn wait)
    : impl_(TImpl::Make(std::move(temporary_folder), std::move(wait)))
{
}

TFileReplacement::~TFileReplacement() = default;

bool TFileReplacement::SetTarget(const std::string& path, const TFileIdentity& read)
{
    return impl_->SetTarget(path, read);
}

TFileReplacement::TCreated TFileReplacement::Create()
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

TFileError TFileReplacement::Error()
{
    // A write to the copy fails in the writer, which knows the file but not its path.
    if (impl_->Error().reason.empty() && !impl_->file().FailureReason().empty())
        return {impl_->CopyPath(), impl_->file().FailureReason()};
    return impl_->Error();
}
