-- QCM ORVEL Pro: the progress reset of the settings tab clears the memory of the questions too. A
-- signed-in user deletes their own reviews, all at once; a review is still never changed, and
-- the rows of other users stay out of reach.
grant delete on table public.qcm_reviews to authenticated;

create policy qcm_reviews_delete_own on public.qcm_reviews
  for delete to authenticated using ((select auth.uid()) = user_id);
