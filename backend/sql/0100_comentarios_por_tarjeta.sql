-- The comments' read policy asks for each comment's card through the cards' own policy
-- (temas/20_politicas.sql) instead of the set of all the caller's cards, which goes; the policy built on it
-- goes with it, and the topic makes it again.
drop function if exists privado.mis_publicaciones() cascade;

-- No JIT compilation in this database. The planner prices a policy's correlated exists by its per-row lookup
-- even where it runs it hashed, so a member's full read of the 50,000 comments of a large team is priced as
-- 50,000 lookups, far past the point where a query is compiled, and compiling took 70 ms of each read
-- (300 ms in a new session) where the read itself takes 15. The statements of this backend are short reads
-- and writes that compiling never pays for.
do $$
begin
  execute format('alter database %I set jit = off', current_database());
end $$;
