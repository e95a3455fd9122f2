-- Customers and their orders for the wizards' end-to-end check: names with
-- blanks and accents, a customer without orders.
create table customer (custno integer primary key, name varchar(30), city varchar(20));
create table orders (orderno integer primary key, custno integer, item varchar(30));
insert into customer values (1, 'Ana Lúcia Reis', 'Évora');
insert into customer values (2, 'Bob Stone', 'Leeds');
insert into customer values (3, 'Chloé Müller', 'Zürich');
insert into customer values (4, 'Dan Empty', 'Oslo');
insert into orders values (101, 2, 'Garden hose');
insert into orders values (102, 1, 'Café table');
insert into orders values (103, 3, 'Ski boots');
insert into orders values (104, 1, 'Chair cushions');
insert into orders values (105, 2, 'Watering can');
insert into orders values (106, 3, 'Wool hat');
