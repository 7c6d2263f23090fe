-- Sign-in against abuse: a repeated sign-up of an unconfirmed address keeps the first password (only
-- the mailbox's owner can prove it, and the newest code goes to that owner whoever asked for it); a
-- password change ends the person's other sessions; recovery and resend are throttled alike for
-- every address, known, unconfirmed or unknown, so that their answers do not tell which have an
-- account. The functions are in temas/50_auth_piezas.sql and temas/51_auth_operaciones.sql.

-- Requests per address and hour, counted whether or not a mail goes out.
alter table auth.envios add column if not exists hora timestamptz not null default now();
alter table auth.envios add column if not exists cuenta integer not null default 0;
