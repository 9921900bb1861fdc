#include "service/ratings_job.h"

#include <utility>

#include "core/http_cli.h"

TRatingsJob::TRatingsJob(
    TWaypoints& waypoints, TAddRatingsWindow& window, THttpTransport& transport, TAddRatingsSettings settings)
    : transport_(transport),
      replyFile_(transport, settings.temporaryFolder),
      // The exchange posts through the reply file, which knows whether each reply was kept whole.
      run_(waypoints, window, replyFile_, std::move(settings))
{
    BindReplyFile(transport_, replyFile_);
}

TRatingsJob::~TRatingsJob()
{
    // The transport may outlive the job: it must not call into a reply file that is gone.
    transport_.OnDocBegin = nullptr;
    transport_.OnDocEnd = nullptr;
}

TAddRatingsOutcome TRatingsJob::AddRatings(const std::string& path)
{
    // Each run keeps its replies apart from every other run's, and leaves none behind.
    const TReplyRun run(replyFile_);
    return run_.AddRatings(path);
}

TAddRatingsOutcome TRatingsJob::AddRatings(TRatedFile& file)
{
    const TReplyRun run(replyFile_);
    return run_.AddRatings(file);
}
