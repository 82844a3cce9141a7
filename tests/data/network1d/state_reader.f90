! Reads the binary state records of 1-D cells and borders as a sequential
! unformatted file and writes what it read as text.
! Usage: state_reader <state file> <cells> <borders> <dump file>
program state_reader
  implicit none
  character(len=4096) :: path, dump
  character(len=32) :: arg
  integer :: cells, borders, i, k, n, u, o, ios
  integer(4) :: a, b, c, d
  logical(1) :: flag
  real(8) :: x, y, z

  call get_command_argument(1, path)
  call get_command_argument(2, arg)
  read (arg, *) cells
  call get_command_argument(3, arg)
  read (arg, *) borders
  call get_command_argument(4, dump)
  open (newunit=u, file=trim(path), access='sequential', form='unformatted', status='old')
  open (newunit=o, file=trim(dump), status='replace')
  do i = 1, cells
    read (u) a, b
    write (o, '(a,2i6)') 'cell', a, b
    read (u) a, b, flag
    write (o, '(a,2i6,l2)') ' number index active', a, b, flag
    read (u) x, flag
    write (o, '(a,es24.16,l2)') ' celerity wet', x, flag
    read (u) n
    do k = 1, n
      read (u) x, y, z
      write (o, '(a,3es24.16)') ' unknown', x, y, z
    end do
    read (u) n
    do k = 1, n
      read (u) x
      write (o, '(a,es24.16)') ' value', x
    end do
    read (u) n
    write (o, '(a,i6)') ' section values', n
  end do
  do i = 1, borders
    read (u) a
    write (o, '(a,i6)') 'border', a
    read (u) a, b, c, d
    write (o, '(a,4i6)') ' cells', a, b, c, d
    read (u) n
    do k = 1, n
      read (u) x, y, z
      write (o, '(a,3es24.16)') ' unknown', x, y, z
    end do
    read (u) n
    do k = 1, n
      read (u) x
      write (o, '(a,es24.16)') ' coefficient', x
    end do
    read (u) n
    do k = 1, n
      read (u) x
      write (o, '(a,es24.16)') ' flux', x
    end do
    read (u) n
    do k = 1, n
      read (u) x, y, z
      write (o, '(a,3es24.16)') ' record', x, y, z
    end do
  end do
  read (u, iostat=ios) a
  if (ios == 0) write (o, '(a)') 'records left over'
  close (u)
  close (o)
end program state_reader
