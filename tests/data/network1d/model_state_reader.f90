! Reads the model-state file of a 1-D mesh (the model counts, the
! Runge-Kutta weights, then the computed cells and borders) as a sequential
! unformatted file and writes what it read as text.
! Usage: model_state_reader <state file> <dump file>
program model_state_reader
  implicit none
  character(len=4096) :: path, dump
  integer :: cells, borders, i, k, n, u, o, ios
  integer(1) :: b1, b2, b3, b4
  integer(4) :: a, b, c, d
  logical(1) :: flag
  real(8) :: x, y, z

  call get_command_argument(1, path)
  call get_command_argument(2, dump)
  open (newunit=u, file=trim(path), access='sequential', form='unformatted', status='old')
  open (newunit=o, file=trim(dump), status='replace')
  read (u) b1, b2, b3
  write (o, '(a,3i4)') 'counts', b1, b2, b3
  read (u) b1, b2, b3, b4
  write (o, '(a,4i4)') 'counts', b1, b2, b3, b4
  read (u) b1, b2, b3
  write (o, '(a,3i4)') 'counts', b1, b2, b3
  read (u) n
  write (o, '(a,i6)') 'weights', n
  do k = 1, n
    read (u) x
    write (o, '(a,es24.16)') ' weight', x
  end do
  read (u) cells
  write (o, '(a,i6)') 'cells', cells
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
  read (u) borders
  write (o, '(a,i6)') 'borders', borders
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
end program model_state_reader
