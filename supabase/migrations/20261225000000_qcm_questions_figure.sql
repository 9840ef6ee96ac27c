-- QCM ORVEL Pro: a question that needs a figure (a chart, a map, a diagram) names it by id
-- ("carte-oaci-01"); the application ships the figures and finds bank/figures/<id>.svg. The id
-- becomes a file name there, so only "<family>-NN" in lower case is accepted. Questions without a
-- figure keep a null.
alter table public.qcm_questions add column figure text;
alter table public.qcm_questions
  add constraint qcm_questions_figure_form
  check (figure ~ '^[a-z][a-z0-9]*(-[a-z0-9]+)*-[0-9]{2}$' and length(figure) <= 64);
